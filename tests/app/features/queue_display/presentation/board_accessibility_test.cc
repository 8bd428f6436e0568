#include "accessibility_bus.h"
#include "core/router/app_routes.h"
#include "core/settings/announcement_notifier.h"
#include "core/theme/app_theme.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/queue_display/data/queue_display_repository_provider.h"
#include "features/queue_display/presentation/confirm_logout_dialog.h"
#include "features/queue_display/presentation/overlay_announcer.h"
#include "features/queue_display/presentation/queue_display_screen.h"
#include "l10n/app_localizations.h"
#include "screen_test.h"
#include "silent_announcement_services.h"
#include "silent_auth_repository.h"
#include "silent_queue_display_repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::AtspiProbe;
using pellora::testing::fieldsOf;

constexpr char kProbe[] = PELLORA_ATSPI_PROBE;

// The board in a window of this process, with GTK's accessibility bridge on a bus of the test's
// own, and a screen reader stand-in that hears every object that starts showing.
class BoardAccessibilityTest : public pellora::testing::ScreenTest {
 protected:
  static void SetUpTestSuite() {
    bus_ = new pellora::testing::AccessibilityBus();
    ASSERT_TRUE(bus_->running()) << "no AT-SPI bus";
    // Listening before the bridge starts, so the bridge knows from the start that somebody does.
    watcher_ = new AtspiProbe(kProbe, *bus_, {"watch"});
    ASSERT_TRUE(watcher_->waitForLine([](const std::string& line) { return line == "ready"; }))
        << "the stand-in did not start listening";
    ScreenTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    delete watcher_;
    delete bus_;
  }

  void open(const char* language) {
    repository = std::make_shared<pellora::testing::SilentQueueDisplayRepository>();
    container = std::make_shared<providers::ProviderContainer>(std::vector{
        queueDisplayRepositoryProvider.overrideWithValue(repository),
        authRepositoryProvider.overrideWithValue(
            std::make_shared<pellora::testing::SilentAuthRepository>()),
        eventSoundProvider.overrideWithValue(
            std::make_shared<pellora::testing::SilentEventSound>()),
        speakerProvider.overrideWithValue(std::make_shared<pellora::testing::SilentSpeaker>())});
    router = std::make_shared<Router>(AppRoutes::table(), "/home", Router::RedirectRule{});
    ScreenContext context{container, router, lookupAppLocalizations(view::Locale(language)),
                          std::make_shared<CurrentTheme>(AppTheme::light(AppPalette::blue))};
    screen = QueueDisplayScreen::create(context);
    OverlayAnnouncer::attach(screen, context);
    showInWindow(screen, 1280, 720);
    waitFrames(screen);
  }

  // The stand-in's "showing" lines from this process: role and name.
  std::vector<std::pair<std::string, std::string>> shown() const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& line : watcher_->lines()) {
      const auto fields = fieldsOf(line);
      if (fields.size() == 4 && fields[0] == "showing" && fields[3] == std::to_string(getpid())) {
        found.emplace_back(fields[1], fields[2]);
      }
    }
    return found;
  }
  std::size_t notifications(const std::string& name) const {
    const auto all = shown();
    return static_cast<std::size_t>(std::count(
        all.begin(), all.end(), std::pair<std::string, std::string>("notification", name)));
  }

  // Runs the stand-in once and gives its lines.
  std::vector<std::string> probe(const std::vector<std::string>& arguments) {
    AtspiProbe once(kProbe, *bus_, arguments);
    EXPECT_TRUE(once.waitForExit()) << "the stand-in did not finish";
    return once.lines();
  }
  std::string press(const std::string& role, const std::string& name) {
    const auto lines = probe({"press", std::to_string(getpid()), role, name});
    return lines.empty() ? "" : lines.front();
  }
  // The states of the first object of that role and name in the tree, or "missing".
  std::string statesOf(const std::vector<std::string>& tree, const std::string& role,
                       const std::string& name) {
    for (const std::string& line : tree) {
      const auto fields = fieldsOf(line);
      if (fields.size() == 4 && fields[1] == role && fields[2] == name) return fields[3];
    }
    return "missing";
  }

  static inline pellora::testing::AccessibilityBus* bus_ = nullptr;
  static inline AtspiProbe* watcher_ = nullptr;
  std::shared_ptr<pellora::testing::SilentQueueDisplayRepository> repository;
  std::shared_ptr<providers::ProviderContainer> container;
  std::shared_ptr<Router> router;
  GtkWidget* screen = nullptr;
};

// Whether a comma-separated list of states has state.
bool has(const std::string& states, const std::string& state) {
  const std::string padded = "," + states + ",";
  return padded.find("," + state + ",") != std::string::npos;
}

TEST_F(BoardAccessibilityTest, OverlayReachesScreenReadersAsOneNotificationInEitherLanguage) {
  const struct {
    const char* language;
    const char* first;
    const char* second;
  } cases[] = {{"en", "Ready! 123", "Ready! 124"}, {"hu", "Átvehető! 123", "Átvehető! 124"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    open(c.language);
    repository->send({.ready = {123}, .newlyReadyNumber = 123});
    EXPECT_TRUE(pellora::testing::runUntil([&] { return notifications(c.first) == 1; }, 10s))
        << "not heard";
    // The same number again, with no overlay between: heard again. Then the next number.
    repository->send({.ready = {123}, .newlyReadyNumber = 123});
    repository->send({.ready = {123, 124}, .newlyReadyNumber = 124});
    clock_.advance(3s);
    EXPECT_TRUE(pellora::testing::runUntil([&] { return notifications(c.first) == 2; }, 10s));
    clock_.advance(3s);
    EXPECT_TRUE(pellora::testing::runUntil([&] { return notifications(c.second) == 1; }, 10s));
    // Heard in order, each once: nothing else of the overlay starts showing with a name.
    EXPECT_EQ(notifications(c.first), 2u);
    clock_.advance(3350ms);
    waitFrames(screen);
  }
}

// Modal from the first frame of its fade in to the last of its fade out.
TEST_F(BoardAccessibilityTest, SignOutDialogIsModalAndNothingBeneathCanBePressed) {
  open("en");
  GtkWidget* layers = pellora::testing::findByType(screen, GTK_TYPE_OVERLAY);
  ASSERT_NE(layers, nullptr);
  const auto expectShutAway = [&] {
    const auto tree = probe({"tree", std::to_string(getpid())});
    const std::string dialog = statesOf(tree, "dialog", "Sign out?");
    EXPECT_TRUE(has(dialog, "modal")) << dialog;
    // The board's own buttons come first in the tree, before the dialog's.
    for (const char* name : {"Settings", "Sign out"}) {
      SCOPED_TRACE(name);
      const std::string states = statesOf(tree, "push button", name);
      EXPECT_FALSE(has(states, "sensitive")) << states;
      EXPECT_FALSE(has(states, "enabled")) << states;
    }
    // The bridge answers before it acts, so only what happens tells.
    EXPECT_EQ(press("push button", "Settings"), "pressed\t1");
    waitFrames(screen);
    EXPECT_EQ(router->location(), "/home");
  };

  // Opened through the accessible interface, as a screen reader user does.
  EXPECT_EQ(press("push button", "Sign out"), "pressed\t1");
  ASSERT_TRUE(pellora::testing::runUntil(
      [&] { return ConfirmLogoutDialog::layerOf(layers) != nullptr; }, 2s))
      << "no dialog";
  waitFrames(screen);
  {
    SCOPED_TRACE("as the fade in begins");
    expectShutAway();
  }
  clock_.advance(ConfirmLogoutDialog::fadeDuration);
  EXPECT_NE(ConfirmLogoutDialog::layerOf(layers), nullptr);

  EXPECT_EQ(press("push button", "Cancel"), "pressed\t1");
  ASSERT_TRUE(pellora::testing::runUntil(
      [&] { return ConfirmLogoutDialog::layerOf(layers) == nullptr; }, 2s));
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  {
    SCOPED_TRACE("half way out");
    expectShutAway();
  }
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  waitFrames(screen);
  EXPECT_EQ(statesOf(probe({"tree", std::to_string(getpid())}), "dialog", "Sign out?"), "missing");
  EXPECT_EQ(press("push button", "Settings"), "pressed\t1");
  EXPECT_TRUE(
      pellora::testing::runUntil([&] { return router->location() == "/home/settings"; }, 2s));
}

}  // namespace
}  // namespace pellora
