/*
 * Checks how the desktop's dark or light preference is read from a Settings portal over D-Bus,
 * with GTK's answer and then light as fallbacks. A fake portal on the session bus answers reads,
 * holds them back or sends change signals, and the object under test finds it by a bus name made
 * for that one test. The messages are real and need the main loop to run, whereas the start limit
 * is measured on a virtual clock. A test therefore waits with runUntil for a message and advances
 * the clock for a timeout.
 */
#include "bus_service.h"
#include "run_task.h"
#include "view/system_color_scheme.h"
#include "virtual_clock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pellora;
using namespace pellora::view;
using pellora::testing::runTask;
using pellora::testing::runUntil;

namespace {

constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr auto startLimit = std::chrono::milliseconds(300);

// A Settings portal of our own on the test's private session bus, on a connection of its own as
// a real portal would be. Without ReadOne it is a portal of the interface's first version, whose
// Read wraps the value in one more variant.
class FakePortal {
 public:
  // The tests fill this by position, as in {true, 2, true}, so the order of the fields matters.
  struct Options {
    bool hasReadOne = true;
    // None: the portal has no color-scheme setting.
    std::optional<guint32> colorScheme = 1;
    // Calls then wait in held until answerHeld() or the destructor replies to them.
    bool holdReplies = false;
  };

  FakePortal(std::string busName, Options options)
      : busName_(std::move(busName)),
        options_(options),
        service_(portalPath, interfaceXml(options.hasReadOne),
                 [this](GDBusMethodInvocation* invocation) { onMethodCall(invocation); }) {}
  // The service's callback captures this, so a copy would have its calls answered by the original.
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;
  // Returning an error uses up the invocation's reference, so this both releases each held call
  // and ends the caller's wait for a reply.
  ~FakePortal() {
    for (auto* invocation : held) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "gone");
    }
  }

  // Building a portal does not claim its name, so a test can have one that nobody finds until it
  // calls this.
  void appear() {
    if (!service_.own(busName_)) throw std::runtime_error("portal name not owned");
  }
  void vanish() { service_.disown(); }

  void emit(const char* settingNamespace, const char* key, guint32 value) {
    GError* error = nullptr;
    // The null destination makes this a broadcast. Success means only that the signal was handed
    // to the connection, so a test still has to wait for its effect.
    if (!g_dbus_connection_emit_signal(
            service_.connection(), nullptr, portalPath, settingsInterface, "SettingChanged",
            g_variant_new("(ssv)", settingNamespace, key, g_variant_new_uint32(value)), &error)) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error(message);
    }
  }

  void answerHeld(guint32 value) {
    options_.colorScheme = value;
    // The exchange empties held before the replies go out, which leaves the destructor nothing to
    // answer a second time.
    for (auto* invocation : std::exchange(held, {})) answer(invocation);
  }

  std::vector<GDBusMethodInvocation*> held;

 private:
  static std::string interfaceXml(bool hasReadOne) {
    return "<node><interface name='org.freedesktop.portal.Settings'>" + method("Read") +
           (hasReadOne ? method("ReadOne") : "") +
           "<signal name='SettingChanged'><arg type='s'/><arg type='s'/>"
           "<arg type='v'/></signal></interface></node>";
  }
  static std::string method(const char* name) {
    return std::string("<method name='") + name +
           "'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
           "<arg type='v' direction='out'/></method>";
  }

  void onMethodCall(GDBusMethodInvocation* invocation) {
    if (options_.holdReplies) {
      held.push_back(invocation);
      return;
    }
    answer(invocation);
  }

  void answer(GDBusMethodInvocation* invocation) {
    const char* settingNamespace = nullptr;
    const char* key = nullptr;
    // The & in the format borrows both strings from the call's parameters, so they are not freed
    // here and must not be used once the invocation has been answered.
    g_variant_get(g_dbus_method_invocation_get_parameters(invocation), "(&s&s)", &settingNamespace,
                  &key);
    // A read of another setting gets the same error as a portal without a color scheme, so asking
    // for the wrong name shows up as a fallback in the tests.
    if (std::string(settingNamespace) != appearance || std::string(key) != "color-scheme" ||
        !options_.colorScheme) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      return;
    }
    GVariant* value = g_variant_new_uint32(*options_.colorScheme);
    if (std::string(g_dbus_method_invocation_get_method_name(invocation)) == "Read") {
      // The (v) below adds one variant in any case. A value of 1 thus leaves as <uint32 1> for
      // ReadOne and as <<uint32 1>> for Read.
      value = g_variant_new_variant(value);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }

  std::string busName_;
  Options options_;
  // Comes after the other members because its callback uses options_ and held: they exist before
  // the first call can arrive and are destroyed after the service.
  pellora::testing::BusService service_;
};

class SystemColorSchemePortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no D-Bus session bus: run under scripts/with-keyring";
    }
  }

  // A bus name of this test alone: test processes share the bus.
  static std::string uniquePortalName() {
    // The process id keeps processes apart and the counter the names within one. The p in front is
    // needed because no part of such a bus name may start with a digit.
    static int count = 0;
    return "org.pellora.test.Portal.p" + std::to_string(getpid()) + "_" + std::to_string(++count);
  }

  static std::shared_ptr<SystemColorScheme> scheme(const std::string& portalName,
                                                   std::optional<bool> gtkDark) {
    return SystemColorScheme::create({portalName, [gtkDark] { return gtkDark; }, startLimit});
  }

  // The start limit passes only when a test advances this clock.
  pellora::testing::VirtualClock clock;
};

TEST_F(SystemColorSchemePortalTest, StartsWithThePortalsAnswerOrTheFallbacks) {
  struct Case {
    const char* name;
    std::optional<FakePortal::Options> portal;  // none: no portal on the bus
    std::optional<bool> gtkDark;
    bool expected;
  };
  // In the portal's numbers 1 is dark, 2 is light and 0 is no preference. GTK's value counts only
  // with 0, a missing setting or no portal, and light is left when GTK has none either. {false, 1}
  // leaves out ReadOne, so dark can be learnt only through Read.
  const std::vector<Case> cases{
      {"dark", FakePortal::Options{true, 1}, std::nullopt, true},
      {"dark, first version", FakePortal::Options{false, 1}, std::nullopt, true},
      {"light over GTK's dark", FakePortal::Options{true, 2}, true, false},
      {"light, first version", FakePortal::Options{false, 2}, true, false},
      {"no preference: GTK", FakePortal::Options{true, 0}, true, true},
      {"no preference, no GTK: light", FakePortal::Options{true, 0}, std::nullopt, false},
      {"no such setting: GTK", FakePortal::Options{true, std::nullopt}, true, true},
      {"no portal: GTK", std::nullopt, true, true},
      {"no portal, no GTK: light", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto name = uniquePortalName();
    // Declared before the watcher, so at the end of each turn the watcher goes first and the
    // portal after it.
    std::optional<FakePortal> portal;
    if (c.portal) portal.emplace(name, *c.portal).appear();
    const auto watched = scheme(name, c.gtkDark);
    // Only an answer, or the bus saying there is no portal, ends the start here.
    runTask(watched->start(), std::chrono::seconds(5));
    EXPECT_EQ(watched->isDark(), c.expected);
  }
}

TEST_F(SystemColorSchemePortalTest, FollowsTheColorSchemeWhileRunning) {
  const auto name = uniquePortalName();
  FakePortal portal(name, {true, 2});
  portal.appear();
  const auto watched = scheme(name, std::nullopt);
  runTask(watched->start());
  ASSERT_FALSE(watched->isDark());
  std::vector<bool> changes;
  const auto subscription = watched->changes().listen([&](bool dark) { changes.push_back(dark); });

  // Other settings first: the signal that matters comes after them on the same connection.
  portal.emit("org.gnome.desktop.interface", "color-scheme", 1);
  portal.emit(appearance, "accent-color", 1);
  portal.emit(appearance, "color-scheme", 1);
  ASSERT_TRUE(runUntil([&] { return changes.size() == 1; }));
  EXPECT_TRUE(watched->isDark());

  // No preference, and GTK has no answer in this test, so the result falls back to light and
  // counts as a second change.
  portal.emit(appearance, "color-scheme", 0);
  ASSERT_TRUE(runUntil([&] { return changes.size() == 2; }));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(SystemColorSchemePortalTest, StartWaitsNoLongerThanItsLimitAndTakesALateAnswer) {
  const auto name = uniquePortalName();
  FakePortal portal(name, {true, 2, /*holdReplies=*/true});
  portal.appear();
  const auto watched = scheme(name, /*gtkDark=*/true);
  auto start = watched->start();
  // Started by hand instead of through runTask, so the test can look at the task while the read is
  // held and the clock stands still.
  start.start();
  ASSERT_TRUE(runUntil([&] { return !portal.held.empty(); }));
  EXPECT_FALSE(start.done());

  clock.advance(startLimit);
  ASSERT_TRUE(start.done());
  start.result();
  // The portal has said nothing by the limit, so GTK's dark is used.
  EXPECT_TRUE(watched->isDark());

  std::vector<bool> changes;
  const auto subscription = watched->changes().listen([&](bool dark) { changes.push_back(dark); });
  // The late answer is light, which outranks GTK's dark and so must arrive as a change after the
  // start is over.
  portal.answerHeld(2);
  ASSERT_TRUE(runUntil([&] { return !changes.empty(); }));
  EXPECT_EQ(changes, std::vector<bool>{false});
}

TEST_F(SystemColorSchemePortalTest, FollowsAPortalThatComesAndGoes) {
  const auto name = uniquePortalName();
  // Has no name on the bus yet, so the start finds no portal and, without a GTK value, settles on
  // light.
  FakePortal portal(name, {true, 1});
  const auto watched = scheme(name, std::nullopt);
  runTask(watched->start());
  EXPECT_FALSE(watched->isDark());

  portal.appear();
  // No change signal is sent here: the name turning up must be enough to make the watcher read the
  // setting.
  ASSERT_TRUE(runUntil([&] { return watched->isDark(); }));
  portal.vanish();
  ASSERT_TRUE(runUntil([&] { return !watched->isDark(); }));
}

}  // namespace
