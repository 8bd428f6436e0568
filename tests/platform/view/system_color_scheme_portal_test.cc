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

[[noreturn]] void fail(GError* error) {
  const std::string message = error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

// A Settings portal of our own on the test's private session bus, on a connection of its own as
// a real portal would be. Without ReadOne it is a portal of the interface's first version, whose
// Read wraps the value in one more variant.
class FakePortal {
 public:
  struct Options {
    bool hasReadOne = true;
    // None: the portal has no color-scheme setting.
    std::optional<guint32> colorScheme = 1;
    bool holdReplies = false;
  };

  FakePortal(std::string busName, Options options)
      : busName_(std::move(busName)), options_(options) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) fail(error);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection_) fail(error);

    const std::string readOne = options_.hasReadOne ? method("ReadOne") : "";
    const std::string xml = "<node><interface name='org.freedesktop.portal.Settings'>" +
                            method("Read") + readOne +
                            "<signal name='SettingChanged'><arg type='s'/><arg type='s'/>"
                            "<arg type='v'/></signal></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    if (!node) fail(error);
    static const GDBusInterfaceVTable vtable{&FakePortal::onMethodCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, portalPath, node->interfaces[0],
                                                      &vtable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (!registration_) fail(error);
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;
  ~FakePortal() {
    for (auto* invocation : held) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "gone");
    }
    vanish();
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  void appear() {
    owned_ = false;
    owner_ = g_bus_own_name_on_connection(
        connection_, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakePortal*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    if (!runUntil([this] { return owned_; })) throw std::runtime_error("portal name not owned");
  }
  void vanish() {
    if (owner_) g_bus_unown_name(std::exchange(owner_, 0));
  }

  void emit(const char* settingNamespace, const char* key, guint32 value) {
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(
            connection_, nullptr, portalPath, settingsInterface, "SettingChanged",
            g_variant_new("(ssv)", settingNamespace, key, g_variant_new_uint32(value)), &error)) {
      fail(error);
    }
  }

  void answerHeld(guint32 value) {
    options_.colorScheme = value;
    for (auto* invocation : std::exchange(held, {})) answer(invocation);
  }

  std::vector<GDBusMethodInvocation*> held;

 private:
  static std::string method(const char* name) {
    return std::string("<method name='") + name +
           "'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
           "<arg type='v' direction='out'/></method>";
  }

  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    if (self->options_.holdReplies) {
      self->held.push_back(invocation);
      return;
    }
    self->answer(invocation);
  }

  void answer(GDBusMethodInvocation* invocation) {
    const char* settingNamespace = nullptr;
    const char* key = nullptr;
    g_variant_get(g_dbus_method_invocation_get_parameters(invocation), "(&s&s)", &settingNamespace,
                  &key);
    if (std::string(settingNamespace) != appearance || std::string(key) != "color-scheme" ||
        !options_.colorScheme) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      return;
    }
    GVariant* value = g_variant_new_uint32(*options_.colorScheme);
    if (std::string(g_dbus_method_invocation_get_method_name(invocation)) == "Read") {
      value = g_variant_new_variant(value);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }

  std::string busName_;
  Options options_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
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
  start.start();
  ASSERT_TRUE(runUntil([&] { return !portal.held.empty(); }));
  EXPECT_FALSE(start.done());

  clock.advance(startLimit);
  ASSERT_TRUE(start.done());
  start.result();
  EXPECT_TRUE(watched->isDark());

  std::vector<bool> changes;
  const auto subscription = watched->changes().listen([&](bool dark) { changes.push_back(dark); });
  portal.answerHeld(2);
  ASSERT_TRUE(runUntil([&] { return !changes.empty(); }));
  EXPECT_EQ(changes, std::vector<bool>{false});
}

TEST_F(SystemColorSchemePortalTest, FollowsAPortalThatComesAndGoes) {
  const auto name = uniquePortalName();
  FakePortal portal(name, {true, 1});
  const auto watched = scheme(name, std::nullopt);
  runTask(watched->start());
  EXPECT_FALSE(watched->isDark());

  portal.appear();
  ASSERT_TRUE(runUntil([&] { return watched->isDark(); }));
  portal.vanish();
  ASSERT_TRUE(runUntil([&] { return !watched->isDark(); }));
}

}  // namespace
