// The page transition as the user sees it, with the program's own screens: the board, then the
// settings screen pushed over it.

#include "app/core/settings/board_preferences_sandbox.h"
#include "app/root/scripted_auth_notifier.h"
#include "core/router/app_router_provider.h"
#include "core/settings/theme_mode_notifier.h"
#include "core/theme/app_theme.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/queue_display/data/queue_display_repository_provider.h"
#include "features/queue_display/presentation/overlay_announcer.h"
#include "root/root_view.h"
#include "root/screen_factories.h"
#include "screen_test.h"
#include "silent_announcement_services.h"
#include "silent_auth_repository.h"
#include "silent_queue_display_repository.h"
#include "view/page_stack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::Rendering;
using pellora::testing::ScriptedAuthNotifier;
using view::PageStack;

// Adds just a way to set the state from outside; the rest is inherited.
class ScriptedThemeModeNotifier : public ThemeModeNotifier {
 public:
  void publish(ThemeMode mode) { setState(mode); }
};

// The largest of the three distances decides: (10, 20, 30) against (11, 20, 28) gives 2. Alpha is
// left out, since an RGB24 surface does not use that byte.
int largestChannelDifference(std::uint32_t pixel, Argb expected) {
  return std::max({std::abs(redOf(pixel) - redOf(expected)),
                   std::abs(greenOf(pixel) - greenOf(expected)),
                   std::abs(blueOf(pixel) - blueOf(expected))});
}

// Each round calls open(), steps the clock and ends with close(); open() builds a new container,
// root and window, so nothing carries over from light to dark.
class PageTransitionTest : public pellora::testing::ScreenTest {
 protected:
  // The signed-in board of the default palette in a 1280x720 window.
  void open(ThemeMode mode) {
    container_ = std::make_shared<providers::ProviderContainer>(std::vector<providers::Override>{
        authProvider.overrideWith([] { return std::make_shared<ScriptedAuthNotifier>(); }),
        themeModeProvider.overrideWith(
            [] { return std::make_shared<ScriptedThemeModeNotifier>(); }),
        queueDisplayRepositoryProvider.overrideWithValue(
            std::make_shared<pellora::testing::SilentQueueDisplayRepository>()),
        authRepositoryProvider.overrideWithValue(
            std::make_shared<pellora::testing::SilentAuthRepository>()),
        eventSoundProvider.overrideWithValue(
            std::make_shared<pellora::testing::SilentEventSound>()),
        speakerProvider.overrideWithValue(std::make_shared<pellora::testing::SilentSpeaker>())});
    // The cast holds because the override above created the object. Publishing before the root
    // exists makes it start on the board instead of the sign-in page.
    std::static_pointer_cast<ScriptedAuthNotifier>(container_->notifier(authProvider))
        ->publish(AuthAuthenticated{std::make_shared<const AuthTokens>(
            "secret-a", "secret-r", clock_.now() + 1h, std::nullopt)});
    // Also set before the root is built, so the first frame already has the mode under test.
    std::static_pointer_cast<ScriptedThemeModeNotifier>(container_->notifier(themeModeProvider))
        ->publish(mode);
    root_ = RootView::create(
        container_,
        {view::SystemColorScheme::create({.portalBusName = "app.pellora.Test.NoPortal"}),
         {view::Locale("en")},
         appScreenFactories()});
    window_ = showInWindow(root_, 1280, 720);
    waitFrames(root_);
  }
  // Pumping the main context lets work still queued by the closing window run before the next
  // round opens another.
  void close() {
    closeWindow(window_);
    pellora::testing::pumpMainContext();
  }
  GtkWidget* stack() const { return gtk_bin_get_child(GTK_BIN(root_)); }

  // Declared before the container, so it is destroyed after it.
  pellora::testing::BoardPreferencesSandbox preferences_;
  std::shared_ptr<providers::ProviderContainer> container_;
  GtkWidget* root_ = nullptr;
  GtkWidget* window_ = nullptr;
};

// A quarter of the way the board has faded out and the settings screen comes in, a third there,
// over the surface colour; half way it is two thirds there. With PELLORA_SCREENSHOT_DIR set, both
// frames are saved, light and dark.
TEST_F(PageTransitionTest, BoardToSettingsComesInOverTheSurfaceColour) {
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    const bool dark = mode == ThemeMode::dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    open(mode);
    const Theme theme = dark ? AppTheme::dark(AppPalette::blue) : AppTheme::light(AppPalette::blue);
    // Has to be read before the push, which changes the top page.
    GtkWidget* board = PageStack::top(stack());
    container_->read(appRouterProvider)->push("/home/settings");
    GtkWidget* settings = PageStack::top(stack());
    // If the push had added no page, the rest would compare the board with itself, so the test
    // stops here.
    ASSERT_NE(settings, board);
    waitFrames(root_);  // lays the new page out; the clock stands still

    // share is the part of the transition that has passed, opacity that of the incoming page. Both
    // rows lie on opacity = share * 4 / 3: 0.25 gives 1/3 and 0.5 gives 2/3.
    const struct {
      double share;
      const char* name;
      double opacity;
    } frames[] = {{0.25, "25", 1.0 / 3}, {0.5, "50", 2.0 / 3}};
    // Time already advanced in this transition. The clock moves by steps, not to a position, so
    // the second frame adds half minus a quarter, not another half.
    std::chrono::microseconds at{0};
    for (const auto& f : frames) {
      SCOPED_TRACE(f.name);
      // Multiplying by a double gives a fractional duration, hence the casts back to whole
      // microseconds before it is used as a step.
      const auto next = std::chrono::microseconds(PageStack::transitionDuration) * f.share;
      clock_.advance(std::chrono::duration_cast<std::chrono::microseconds>(next) - at);
      at = std::chrono::duration_cast<std::chrono::microseconds>(next);
      waitFrames(root_);
      const Rendering frame(window_, CAIRO_FORMAT_RGB24);
      // Saving is a side output: without the variable the checks below run just the same.
      if (const char* directory = std::getenv("PELLORA_SCREENSHOT_DIR")) {
        const std::string path = std::string(directory) + "/transition-" +
                                 (dark ? "dark" : "light") + "-" + f.name + ".png";
        EXPECT_TRUE(frame.writePng(path)) << path;
      }
      EXPECT_NEAR(PageStack::lookOf(stack(), settings)->opacity, f.opacity, 1e-6);
      EXPECT_EQ(PageStack::lookOf(stack(), board)->opacity, 0.0);
      // Left of the incoming page only the ground shows.
      const int gap = static_cast<int>(PageStack::lookOf(stack(), settings)->offsetX);
      // Leaves room around the sampled column: even the smallest accepted gap, 5, samples x = 2,
      // clear of the window edge and of the incoming page.
      ASSERT_GT(gap, 4);
      // Samples the middle of the strip, at half the window's height of 720. One step per channel
      // is allowed for rounding.
      EXPECT_LE(largestChannelDifference(frame.pixel(gap / 2, 360), theme.colorScheme.surface), 1);
    }
    // Half of the transition has already passed, so another full duration takes it beyond its end
    // before the window closes.
    clock_.advance(PageStack::transitionDuration);
    close();
  }
}

}  // namespace
}  // namespace pellora
