#include "features/queue_display/presentation/queue_display_screen.h"

#include "app/core/settings/board_preferences_sandbox.h"
#include "core/config/kiosk_options_provider.h"
#include "core/router/app_routes.h"
#include "core/settings/number_size_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_style_provider.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/queue_display/data/queue_display_repository_provider.h"
#include "features/queue_display/presentation/confirm_logout_dialog.h"
#include "features/queue_display/presentation/newly_ready_overlay.h"
#include "features/queue_display/presentation/number_grid.h"
#include "features/queue_display/presentation/overlay_announcer.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "features/queue_display/presentation/queue_number_column.h"
#include "l10n/app_localizations.h"
#include "run_task.h"
#include "screen_test.h"
#include "silent_announcement_services.h"
#include "silent_auth_repository.h"
#include "silent_queue_display_repository.h"
#include "view/cross_fade_switcher.h"
#include "view/hold_to_activate.h"
#include "view/ink_response.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using namespace pellora::testing;
using view::CrossFadeSwitcher;

// A feed the test fills by hand.
using ManualQueueRepository = pellora::testing::SilentQueueDisplayRepository;

// Counts the sign-outs, which succeed at once.
class SignOutRepository : public pellora::testing::SilentAuthRepository {
 public:
  async::Task<Result<Unit>> logout() override {
    ++logouts;
    co_return Result<Unit>::success(Unit{});
  }

  int logouts = 0;
};

// Opaque pixels of a rendering compare as colours.
Argb opaque(std::uint32_t pixel) {
  return pixel | 0xFF000000u;
}

// Equal but for rounding in the compositing.
::testing::AssertionResult near(Argb actual, Argb expected) {
  const auto off = [](int a, int b) { return std::abs(a - b) > 2; };
  if (off(redOf(actual), redOf(expected)) || off(greenOf(actual), greenOf(expected)) ||
      off(blueOf(actual), blueOf(expected))) {
    return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
  }
  return ::testing::AssertionSuccess();
}

class QueueDisplayScreenTest : public pellora::testing::ScreenTest {
 protected:
  void SetUp() override { open("en"); }

  void open(const char* language, bool dark = false, KioskOptions kiosk = {}, int width = 1280,
            int height = 720) {
    repository = std::make_shared<ManualQueueRepository>();
    signOut = std::make_shared<SignOutRepository>();
    container = std::make_shared<providers::ProviderContainer>(std::vector{
        queueDisplayRepositoryProvider.overrideWithValue(repository),
        authRepositoryProvider.overrideWithValue(signOut),
        eventSoundProvider.overrideWithValue(
            std::make_shared<pellora::testing::SilentEventSound>()),
        speakerProvider.overrideWithValue(std::make_shared<pellora::testing::SilentSpeaker>()),
        kioskOptionsProvider.overrideWithValue(std::make_shared<KioskOptions>(kiosk))});
    router = std::make_shared<Router>(AppRoutes::table(), "/home", Router::RedirectRule{});
    theme = std::make_shared<CurrentTheme>(dark ? AppTheme::dark(AppPalette::blue)
                                                : AppTheme::light(AppPalette::blue));
    style = std::make_unique<ThemeStyleProvider>(gdk_screen_get_default());
    style->apply(theme->value());
    ScreenContext context{container, router, lookupAppLocalizations(view::Locale(language)), theme};
    screen = QueueDisplayScreen::create(context);
    // What the root view does for every screen.
    gtk_style_context_add_class(gtk_widget_get_style_context(screen), "pellora");
    window = showInWindow(screen, width, height);
    waitFrames(screen);
    const std::vector<GtkWidget*> columns = findAllByType(screen, NumberGrid::type());
    ASSERT_EQ(columns.size(), 2u);
    preparingGrid = columns[0];
    readyGrid = columns[1];
    switcher = findByType(screen, CrossFadeSwitcher::type());
    layers = findByType(screen, GTK_TYPE_OVERLAY);
  }

  void send(QueueBroadcast::Fields fields) {
    repository->send(std::move(fields));
    waitFrames(screen);  // the board draws the latest state on the next frame
  }

  // Lets the overlay's 3 s end and its 350 ms fade out run.
  void waitForOverlayToGo() {
    clock_.advance(3s);
    waitFrames(screen);
    clock_.advance(QueueDisplayScreen::overlaySwitchDuration);
    waitFrames(screen);
  }

  // Keys go to the board's window.
  void pressKey(KeySym key) { pellora::testing::pressKey(window, key); }

  GtkWidget* settingsButton() { return findButtonNamed(screen, "Settings"); }
  GtkWidget* connectionNotice() { return findByStyleClass(screen, "connection-notice"); }
  // The notice's lines, top to bottom.
  std::vector<std::string> noticeLines() {
    GtkWidget* label = findByType(connectionNotice(), GTK_TYPE_LABEL);
    g_auto(GStrv) lines = g_strsplit(gtk_label_get_text(GTK_LABEL(label)), "\n", -1);
    return std::vector<std::string>(lines, lines + g_strv_length(lines));
  }
  // The feed went down at the clock's present moment.
  void connectionLost(std::optional<async::DateTime> lastLive) {
    repository->setConnection(QueueConnectionState::reconnecting(lastLive, clock_.elapsed()));
    waitFrames(screen);
  }
  void connectionBack() {
    repository->setConnection(QueueConnectionState::live());
    waitFrames(screen);
  }
  GtkWidget* logoutButton() { return findButtonNamed(screen, "Sign out"); }
  GtkWidget* dialog() { return ConfirmLogoutDialog::layerOf(layers); }
  // Lets an answered dialog fade out; until then it holds the board back.
  void waitForDialogToGo() {
    clock_.advance(ConfirmLogoutDialog::fadeDuration);
    waitFrames(screen);
  }
  bool signedOut() { return container->read(authProvider).is<AuthUnauthenticated>(); }

  std::shared_ptr<ManualQueueRepository> repository;
  std::shared_ptr<SignOutRepository> signOut;
  std::shared_ptr<providers::ProviderContainer> container;
  std::shared_ptr<Router> router;
  std::shared_ptr<CurrentTheme> theme;
  std::unique_ptr<ThemeStyleProvider> style;
  GtkWidget* screen = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* preparingGrid = nullptr;
  GtkWidget* readyGrid = nullptr;
  GtkWidget* switcher = nullptr;
  GtkWidget* layers = nullptr;
};

TEST_F(QueueDisplayScreenTest, ColumnsShowEachBroadcastAndOnlyNewTilesMakeAnEntrance) {
  ASSERT_NE(readyGrid, nullptr);
  EXPECT_EQ(NumberGrid::count(preparingGrid), 0u);
  GtkWidget* readyColumn = gtk_widget_get_ancestor(readyGrid, GTK_TYPE_BOX);
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_parent(gtk_widget_get_parent(readyGrid))))
      << "an empty column shows its heading alone";

  send({.preparing = {11, 12, 13}, .ready = {4}});
  ASSERT_EQ(NumberGrid::count(preparingGrid), 3u);
  ASSERT_EQ(NumberGrid::count(readyGrid), 1u);
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_parent(gtk_widget_get_parent(readyGrid))));
  std::vector<const detail::NumberChipState*> entrances;
  for (std::size_t i = 0; i < 3; ++i) {
    const detail::NumberChipState* state = NumberGrid::tileAt(preparingGrid, i)->existingState();
    ASSERT_NE(state, nullptr) << "drawn, so made";
    EXPECT_TRUE(state->isAnimating());
    EXPECT_DOUBLE_EQ(state->scale(), 0.0);
    entrances.push_back(state);
  }
  clock_.advance(220ms);
  EXPECT_GT(entrances[0]->scale(), 1.0) << "overshoots on the way";
  EXPECT_LT(entrances[0]->opacity(), 1.0);
  clock_.advance(130ms);
  EXPECT_FALSE(entrances[0]->isAnimating());
  EXPECT_DOUBLE_EQ(entrances[0]->scale(), 1.0);
  EXPECT_DOUBLE_EQ(entrances[0]->opacity(), 1.0);
  waitFrames(screen);
  EXPECT_FALSE(pellora::testing::hasTickCallback(preparingGrid)) << "an idle board costs nothing";
  EXPECT_FALSE(pellora::testing::hasTickCallback(screen));

  // Appended: the three tiles stay as they are, the new one enters alone.
  send({.preparing = {11, 12, 13, 14}, .ready = {4}});
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(NumberGrid::tileAt(preparingGrid, i)->existingState(), entrances[i]);
    EXPECT_FALSE(entrances[i]->isAnimating());
  }
  const detail::NumberChipState* appended = NumberGrid::tileAt(preparingGrid, 3)->existingState();
  ASSERT_NE(appended, nullptr);
  EXPECT_TRUE(appended->isAnimating());
  clock_.advance(350ms);

  // Removed from the front: every later tile sits at a new position and enters again.
  send({.preparing = {12, 13, 14}, .ready = {}});
  for (std::size_t i = 0; i < 3; ++i) {
    const detail::NumberChip* tile = NumberGrid::tileAt(preparingGrid, i);
    EXPECT_EQ(tile->number(), static_cast<std::int64_t>(12 + i));
    ASSERT_NE(tile->existingState(), nullptr);
    EXPECT_TRUE(tile->existingState()->isAnimating());
  }
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_parent(gtk_widget_get_parent(readyGrid))));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(QueueNumberColumn::headingOf(readyColumn))), "Ready");
}

TEST_F(QueueDisplayScreenTest, ReadyColumnIsMarkedByItsHeadingColourAndTileBorder) {
  send({.preparing = {21}, .ready = {22}});
  clock_.advance(350ms);
  waitFrames(screen);
  const ColorScheme& scheme = theme->value().colorScheme;

  const auto headingColour = [](GtkWidget* grid) {
    return cssColorOf(QueueNumberColumn::headingOf(gtk_widget_get_ancestor(grid, GTK_TYPE_BOX)));
  };
  EXPECT_EQ(headingColour(readyGrid), scheme.primary);
  EXPECT_EQ(headingColour(preparingGrid), scheme.onSurface);

  // The left edge of the tile, half way down: the border blends into the fill there.
  const int middle = static_cast<int>(gtk_widget_get_allocated_width(readyGrid) / 2);
  const int side = static_cast<int>(NumberGrid::tileSideFor(middle * 2));
  Rendering ready(readyGrid);
  Rendering preparing(preparingGrid);
  EXPECT_EQ(opaque(ready.pixel(12, side / 2)), scheme.primaryContainer);
  EXPECT_TRUE(near(opaque(ready.pixel(0, side / 2)),
                   lerpArgb(scheme.primaryContainer, scheme.primary, 0.35)));
  EXPECT_EQ(opaque(preparing.pixel(12, side / 2)), scheme.surfaceContainerHighest);
  EXPECT_EQ(opaque(preparing.pixel(0, side / 2)), scheme.surfaceContainerHighest);

  // A theme change blends the tiles into the new colours with the CSS.
  theme->set(AppTheme::dark(AppPalette::blue));
  clock_.advance(200ms);
  EXPECT_EQ(NumberGrid::shownColors(readyGrid), numberChipColors(theme->value().colorScheme, true));
}

TEST_F(QueueDisplayScreenTest, TilesBelowTheFoldAreMadeWhenScrolledIntoView) {
  std::vector<std::int64_t> many;
  for (std::int64_t n = 1; n <= 60; ++n) many.push_back(n);
  send({.preparing = many});
  clock_.advance(350ms);
  EXPECT_NE(NumberGrid::tileAt(preparingGrid, 0)->existingState(), nullptr);
  EXPECT_EQ(NumberGrid::tileAt(preparingGrid, 59)->existingState(), nullptr) << "not seen yet";

  GtkWidget* scroller = gtk_widget_get_ancestor(preparingGrid, GTK_TYPE_SCROLLED_WINDOW);
  GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
  gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll));
  waitFrames(screen);
  const detail::NumberChipState* last = NumberGrid::tileAt(preparingGrid, 59)->existingState();
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isAnimating()) << "enters as it comes into view";
  EXPECT_FALSE(NumberGrid::tileAt(preparingGrid, 0)->existingState()->isAnimating());
}

// Large and extra large multiply the tiles, their spacing, the numbers and the headings; the change
// blends like a theme change, and the tiles stay the same tiles (no entrance again).
TEST_F(QueueDisplayScreenTest, NumberSizeScalesTheColumnsGraduallyAndKeepsTheTiles) {
  pellora::testing::BoardPreferencesSandbox preferences;  // the choice is saved
  send({.preparing = {101, 102, 103, 104, 105, 106, 107, 108, 109}, .ready = {110}});
  clock_.advance(1s);
  waitFrames(screen);
  const detail::NumberChipState* firstTile = NumberGrid::tileAt(preparingGrid, 0)->existingState();
  ASSERT_NE(firstTile, nullptr);
  GtkWidget* heading =
      QueueNumberColumn::headingOf(gtk_widget_get_ancestor(preparingGrid, GTK_TYPE_BOX));
  const int headingHeight = gtk_widget_get_allocated_height(heading);
  const int gridWidth = gtk_widget_get_allocated_width(preparingGrid);

  const struct {
    NumberSize size;
    double scale;
  } cases[] = {{NumberSize::large, 1.5}, {NumberSize::extraLarge, 2.0}, {NumberSize::normal, 1.0}};
  double before = 1.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    pellora::testing::runTask(container->notifier(numberSizeProvider)->set(c.size));
    clock_.advance(100ms);
    waitFrames(screen);
    const double midway = NumberGrid::shownScale(preparingGrid);
    EXPECT_GT(midway, std::min(before, c.scale));
    EXPECT_LT(midway, std::max(before, c.scale));
    clock_.advance(150ms);
    waitFrames(screen);
    EXPECT_EQ(NumberGrid::shownScale(preparingGrid), c.scale);
    // The grid rule on the scaled sizes: tiles of 140 * s, 16 * s apart.
    EXPECT_EQ(NumberGrid::columnsFor(gridWidth, c.scale),
              std::max(1, static_cast<int>(std::ceil(gridWidth / (156 * c.scale)))));
    EXPECT_NEAR(gtk_widget_get_allocated_height(heading), headingHeight * c.scale, 2.0);
    EXPECT_EQ(NumberGrid::tileAt(preparingGrid, 0)->existingState(), firstTile);
    EXPECT_FALSE(firstTile->isAnimating());
    before = c.scale;
  }
}

// Numbers of any length stay inside their tile and the overlay: a number too wide is drawn
// smaller, centred.
TEST_F(QueueDisplayScreenTest, LongNumbersFitTheirTileAndTheOverlay) {
  send({.ready = {1234567890123, 7}});
  clock_.advance(1s);
  waitFrames(screen);
  Rendering board(screen);
  const Argb ink = NumberGrid::shownColors(readyGrid).number;
  const int side =
      static_cast<int>(NumberGrid::tileSideFor(gtk_widget_get_allocated_width(readyGrid)));
  int originX = 0;
  int originY = 0;
  gtk_widget_translate_coordinates(readyGrid, screen, 0, 0, &originX, &originY);
  int inked = 0;
  for (int x = 0; x < side + static_cast<int>(NumberGrid::spacing); ++x) {
    const bool isInk = near(opaque(board.pixel(originX + x, originY + side / 2)), ink);
    if (x < 2 || x >= side - 2) {
      EXPECT_FALSE(isInk) << "the number runs over its tile at x = " << x;
    }
    inked += isInk;
  }
  EXPECT_GT(inked, 20) << "the number is not drawn";

  const std::int64_t longest = 9223372036854775807;
  send({.ready = {longest}, .newlyReadyNumber = longest});
  clock_.advance(600ms);
  waitFrames(screen);
  Rendering overlay(screen);
  const int width = gtk_widget_get_allocated_width(screen);
  const int height = gtk_widget_get_allocated_height(screen);
  int white = 0;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; ++x) {
      if (opaque(overlay.pixel(x, y)) != 0xFFFFFFFFu) continue;
      ++white;
      EXPECT_TRUE(x >= 8 && x < width - 8) << "white at the edge, x = " << x << ", y = " << y;
    }
  }
  EXPECT_GT(white, 1000) << "no number drawn";
}

TEST_F(QueueDisplayScreenTest, GridFitsTilesOf140WithSpacing16) {
  EXPECT_EQ(NumberGrid::columnsFor(1000), 7);
  EXPECT_NEAR(NumberGrid::tileSideFor(1000), (1000 - 6 * 16) / 7.0, 1e-9);
  EXPECT_NEAR(NumberGrid::tileSideFor(1000), 129.14, 0.01);
  EXPECT_EQ(NumberGrid::columnsFor(156), 1);
  EXPECT_EQ(NumberGrid::columnsFor(157), 2);
  EXPECT_EQ(NumberGrid::columnsFor(40), 1);
  EXPECT_EQ(NumberGrid::tileSideFor(40), 40);

  // A real column 1000 wide: 15 numbers make three rows of seven.
  GtkWidget* column = QueueNumberColumn::create(
      "Ready", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, true, theme->value());
  showInWindow(column, 1000, 700);
  GtkWidget* grid = QueueNumberColumn::gridOf(column);
  ASSERT_EQ(gtk_widget_get_allocated_width(grid), 1000);
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_height_for_width(grid, 1000, &minimum, &natural);
  EXPECT_EQ(natural, static_cast<int>(std::ceil(3 * NumberGrid::tileSideFor(1000) + 2 * 16)));
}

TEST_F(QueueDisplayScreenTest, OverlayZoomsInPopsTheNumberAndStaysThroughAClearAndSetInOneTurn) {
  send({.ready = {7}, .newlyReadyNumber = 7});
  GtkWidget* overlay = CrossFadeSwitcher::current(switcher);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(NewlyReadyOverlay::numberOf(overlay), 7);
  EXPECT_DOUBLE_EQ(CrossFadeSwitcher::lookOf(switcher, overlay)->scale, 0.0);
  clock_.advance(175ms);
  const double t = view::Curves::easeOutCubic.transform(0.5);
  EXPECT_DOUBLE_EQ(CrossFadeSwitcher::lookOf(switcher, overlay)->opacity, t);
  EXPECT_DOUBLE_EQ(CrossFadeSwitcher::lookOf(switcher, overlay)->scale, t);
  clock_.advance(175ms);
  EXPECT_GT(NewlyReadyOverlay::numberScale(overlay), 1.0) << "the number swells past its size";
  clock_.advance(200ms);
  EXPECT_DOUBLE_EQ(NewlyReadyOverlay::numberScale(overlay), 1.0);
  waitFrames(screen);
  EXPECT_FALSE(pellora::testing::hasTickCallback(overlay));
  EXPECT_FALSE(pellora::testing::hasTickCallback(switcher));

  {
    // The gradient runs from primary 35 % towards tertiary in the middle to primary at 1.2
    // times the shorter side (864 here).
    waitFrames(screen);
    Rendering frame(overlay);
    const ColorScheme& scheme = theme->value().colorScheme;
    const Argb centre = NewlyReadyOverlay::centreColor(scheme);
    EXPECT_EQ(centre, lerpArgb(scheme.primary, scheme.tertiary, 0.35));
    EXPECT_TRUE(near(opaque(frame.pixel(100, 360)), lerpArgb(centre, scheme.primary, 540.0 / 864)));
    EXPECT_TRUE(near(opaque(frame.pixel(640, 40)), lerpArgb(centre, scheme.primary, 320.0 / 864)));
  }

  // 7 again: the controller clears the overlay and sets it again in the same turn.
  repository->send({.ready = {7}, .newlyReadyNumber = 7});
  clock_.advance(2450ms);  // 3 s after the first showing
  waitFrames(screen);
  EXPECT_EQ(CrossFadeSwitcher::current(switcher), overlay) << "no gap, the same overlay";
  EXPECT_FALSE(CrossFadeSwitcher::isAnimating(switcher));
  EXPECT_DOUBLE_EQ(NewlyReadyOverlay::numberScale(overlay), 1.0) << "no new pop";

  clock_.advance(3s);
  waitFrames(screen);
  EXPECT_EQ(CrossFadeSwitcher::current(switcher), nullptr);
  EXPECT_TRUE(CrossFadeSwitcher::isAnimating(switcher)) << "fades and shrinks out";
  // Nothing held for the overlay outlives it: the widget, and with it its cached gradient and
  // texts (window-sized images), is gone once it has faded out.
  GtkWidget* remaining = overlay;
  g_object_add_weak_pointer(G_OBJECT(overlay), reinterpret_cast<gpointer*>(&remaining));
  clock_.advance(350ms);
  EXPECT_EQ(CrossFadeSwitcher::lookOf(switcher, overlay), std::nullopt);
  waitFrames(screen);
  EXPECT_EQ(remaining, nullptr) << "the overlay outlived its fade";
  if (remaining)
    g_object_remove_weak_pointer(G_OBJECT(remaining), reinterpret_cast<gpointer*>(&remaining));
}

// Neither a click nor a key reaches the board's buttons while a number is announced, not even
// the one that had the keyboard focus.
TEST_F(QueueDisplayScreenTest, OverlayTakesThePointerAndTheKeysWhileItIsShown) {
  const auto focus = [&] { return gtk_window_get_focus(GTK_WINDOW(window)); };
  gtk_widget_grab_focus(logoutButton());
  ASSERT_EQ(focus(), logoutButton());
  send({.ready = {3}, .newlyReadyNumber = 3});
  clock_.advance(350ms);
  waitFrames(screen);
  clickOn(settingsButton());
  clickOn(logoutButton());
  for (const KeySym key : {XK_Return, XK_space, XK_Tab, XK_Return, XK_Tab, XK_space}) {
    pressKey(key);
  }
  EXPECT_EQ(router->location(), "/home");
  EXPECT_EQ(dialog(), nullptr);

  waitForOverlayToGo();
  gtk_widget_grab_focus(logoutButton());
  pressKey(XK_Return);
  ASSERT_NE(dialog(), nullptr);
  waitFrames(screen);
  pressKey(XK_Escape);
  EXPECT_EQ(dialog(), nullptr);
  waitForDialogToGo();
  clickOn(settingsButton());
  EXPECT_EQ(router->location(), "/home/settings");
}

TEST_F(QueueDisplayScreenTest, SignOutAsksFirstAndOnlySignOutAnswersYes) {
  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  waitFrames(screen);
  clickOn(findButtonLabelled(dialog(), "Cancel"));
  EXPECT_EQ(dialog(), nullptr);
  waitForDialogToGo();

  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  waitFrames(screen);
  GtkWidget* card = ConfirmLogoutDialog::cardOf(dialog());
  clickOn(card);  // on the card, not beside it
  EXPECT_NE(dialog(), nullptr);
  // An overlay that arrives meanwhile lies under the scrim: the click beside the card is the
  // dialog's.
  send({.ready = {5}, .newlyReadyNumber = 5});
  clock_.advance(350ms);
  waitFrames(screen);
  clickAt(window, 30, 700);
  EXPECT_EQ(dialog(), nullptr);
  waitForOverlayToGo();

  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  waitFrames(screen);
  // The keyboard stays in the card.
  GtkWidget* cancel = findButtonLabelled(dialog(), "Cancel");
  GtkWidget* confirm = findButtonLabelled(dialog(), "Sign out");
  const auto focus = [&] { return gtk_window_get_focus(GTK_WINDOW(window)); };
  pressKey(XK_Tab);
  EXPECT_EQ(focus(), cancel);
  pressKey(XK_Tab);
  EXPECT_EQ(focus(), confirm);
  pressKey(XK_Tab);
  EXPECT_EQ(focus(), cancel);
  // The arrows too, where the window's own bindings would move the focus to the board.
  for (const KeySym key : {XK_Up, XK_Up, XK_Left, XK_Down, XK_Right, XK_Right}) {
    pressKey(key);
    EXPECT_TRUE(focus() == cancel || focus() == confirm) << XKeysymToString(key);
  }
  pressKey(XK_Escape);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(signOut->logouts, 0);
  EXPECT_FALSE(signedOut());
  waitForDialogToGo();

  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  waitFrames(screen);
  clickOn(findButtonLabelled(dialog(), "Sign out"));
  EXPECT_TRUE(pellora::testing::runUntil([&] { return signedOut(); }, 2s));
  EXPECT_EQ(signOut->logouts, 1);
  EXPECT_EQ(dialog(), nullptr);
}

// The dialog's own rules reach its widgets and no others: "Cancel" is a text button in the primary
// colour, while "Sign out", a labelled button too, keeps the theme's filled look.
TEST_F(QueueDisplayScreenTest, SignOutDialogShowsCancelAsATextButtonBesideAFilledSignOut) {
  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  waitFrames(screen);
  const Theme& shown = theme->value();
  GtkWidget* cancel = findButtonLabelled(dialog(), "Cancel");
  GtkWidget* confirm = findButtonLabelled(dialog(), "Sign out");
  EXPECT_EQ(cssColorOf(cancel), shown.colorScheme.primary);
  EXPECT_EQ(cssBackgroundOf(cancel), 0u) << "transparent";
  EXPECT_EQ(cssColorOf(confirm), shown.filledButton.foregroundColor);
  EXPECT_EQ(cssBackgroundOf(confirm), shown.filledButton.backgroundColor);
  EXPECT_EQ(cssColorOf(findLabel(dialog(), "Are you sure you want to sign out?")),
            shown.colorScheme.onSurfaceVariant);
}

// A press on the dialog's "Sign out" sparkles on the filled button, inside its rounded outline.
// With PELLORA_SCREENSHOT_DIR set the dialog card is saved at 15 % and 30 % of the splash, twice
// the size, in both brightnesses (sign-out-sparkle-*.png).
TEST_F(QueueDisplayScreenTest, SignOutPressSparklesWithinTheButton) {
  const char* directory = std::getenv("PELLORA_SCREENSHOT_DIR");
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    if (dark) open("en", true);
    clickOn(logoutButton());
    ASSERT_NE(dialog(), nullptr);
    clock_.advance(view::SparkleSplash::duration);  // the icon button's splash, any fade-in
    waitFrames(screen);
    GtkWidget* confirm = findButtonLabelled(dialog(), "Sign out");
    ASSERT_TRUE(view::InkResponse::isAttached(confirm));
    const int width = gtk_widget_get_allocated_width(confirm);
    const int height = gtk_widget_get_allocated_height(confirm);
    const Rendering rest(confirm);

    // Pressed a third of the way in; at 15 % the ring of specks is on the button.
    view::InkResponse::splash(confirm, width / 3.0, height / 2.0);
    for (const int percent : {15, 30}) {
      clock_.advance(  // 15 % further each time
          std::chrono::duration_cast<async::Duration>(view::SparkleSplash::duration * 0.15));
      waitFrames(screen);
      const Rendering pressed(confirm);
      // The wave tints the button where it reaches (at 30 % all of it, the padding beside the
      // label too); the corners beyond the button's rounding stay clear.
      int changed = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) changed += pressed.pixel(x, y) != rest.pixel(x, y);
      }
      EXPECT_GT(changed, percent == 15 ? 100 : width * height / 2);
      if (percent == 30) {
        EXPECT_NE(pressed.pixel(6, height / 2), rest.pixel(6, height / 2));
      }
      EXPECT_EQ(pressed.pixel(0, 0), rest.pixel(0, 0));
      EXPECT_EQ(pressed.pixel(width - 1, height - 1), rest.pixel(width - 1, height - 1));
      if (!directory) continue;
      // The card and a margin, from a picture of the whole board, twice the size.
      GtkWidget* card = ConfirmLogoutDialog::cardOf(dialog());
      int x = 0;
      int y = 0;
      gtk_widget_translate_coordinates(card, screen, -24, -24, &x, &y);
      const int cropWidth = gtk_widget_get_allocated_width(card) + 48;
      const int cropHeight = gtk_widget_get_allocated_height(card) + 48;
      const Rendering board(screen, CAIRO_FORMAT_RGB24);
      const std::string path = std::string(directory) + "/sign-out-sparkle-" +
                               std::to_string(percent) + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(writeEnlargedPng(board.surface(), x, y, cropWidth, cropHeight, path)) << path;
    }
    clock_.advance(view::SparkleSplash::duration);
    EXPECT_TRUE(view::InkResponse::splashes(confirm).empty());
    clickOn(findButtonLabelled(dialog(), "Cancel"));
    waitFrames(screen);
  }
}

// What a screen reader finds while the dialog is open: a modal dialog named by its title, and
// beneath it nothing it can press.
TEST_F(QueueDisplayScreenTest, SignOutDialogIsModalToAssistiveTechnologiesAndShutsAwayTheBoard) {
  const auto states = [](GtkWidget* widget) {
    AtkStateSet* set = atk_object_ref_state_set(gtk_widget_get_accessible(widget));
    std::vector<AtkStateType> found;
    for (const AtkStateType state : {ATK_STATE_MODAL, ATK_STATE_SENSITIVE, ATK_STATE_ENABLED}) {
      if (atk_state_set_contains_state(set, state)) found.push_back(state);
    }
    g_object_unref(set);
    return found;
  };
  const auto press = [](GtkWidget* widget) {
    return atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(widget)), 0);
  };
  const std::vector<AtkStateType> usable{ATK_STATE_SENSITIVE, ATK_STATE_ENABLED};

  // Shut away from the first frame of the fade in to the last of the fade out.
  const auto expectShutAway = [&](GtkWidget* layer) {
    EXPECT_EQ(states(layer),
              (std::vector<AtkStateType>{ATK_STATE_MODAL, ATK_STATE_SENSITIVE, ATK_STATE_ENABLED}));
    for (GtkWidget* beneath : {settingsButton(), logoutButton()}) {
      SCOPED_TRACE(atk_object_get_name(gtk_widget_get_accessible(beneath)));
      EXPECT_EQ(states(beneath), std::vector<AtkStateType>{});
    }
    EXPECT_FALSE(press(settingsButton()));
    pellora::testing::pumpMainContext();
    EXPECT_EQ(router->location(), "/home");
  };

  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  {
    SCOPED_TRACE("as the fade in begins");
    expectShutAway(dialog());
  }
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  waitFrames(screen);
  {
    SCOPED_TRACE("half way in");
    expectShutAway(dialog());
  }
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  // A number announced meanwhile lies beneath the dialog too.
  send({.ready = {5}, .newlyReadyNumber = 5});
  AtkObject* accessible = gtk_widget_get_accessible(dialog());
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_DIALOG);
  EXPECT_STREQ(atk_object_get_name(accessible), "Sign out?");
  EXPECT_STREQ(atk_object_get_description(accessible), "Are you sure you want to sign out?");
  expectShutAway(dialog());
  GtkWidget* overlay = CrossFadeSwitcher::current(switcher);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(states(overlay), std::vector<AtkStateType>{});
  EXPECT_FALSE(press(logoutButton()));
  EXPECT_EQ(states(findButtonLabelled(dialog(), "Cancel")), usable);

  // Pressed through the accessible interface too, "Cancel" closes it, and once it has faded out
  // the board is as before.
  GtkWidget* layer = dialog();
  EXPECT_TRUE(press(findButtonLabelled(dialog(), "Cancel")));
  EXPECT_TRUE(pellora::testing::runUntil([&] { return dialog() == nullptr; }, 2s));
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  waitFrames(screen);
  {
    SCOPED_TRACE("half way out");
    ASSERT_NE(findByStyleClass(screen, "confirm-dialog"), nullptr);
    expectShutAway(layer);
  }
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  waitFrames(screen);
  EXPECT_EQ(findByStyleClass(screen, "confirm-dialog"), nullptr) << "gone once faded out";
  EXPECT_EQ(states(settingsButton()), usable);
  EXPECT_EQ(states(overlay), usable);
  clock_.advance(3s);
  waitFrames(screen);
  clock_.advance(350ms);
  EXPECT_TRUE(press(settingsButton()));
  EXPECT_TRUE(
      pellora::testing::runUntil([&] { return router->location() == "/home/settings"; }, 2s));
  EXPECT_EQ(signOut->logouts, 0);
}

// Scrim and card fade in together along the ease-out curve, and out the same way backwards.
TEST_F(QueueDisplayScreenTest, SignOutDialogFadesInAndOut) {
  waitFrames(screen);
  const Rendering before(screen);
  const Theme& shown = theme->value();
  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  waitFrames(screen);  // laid out; the clock stands still
  GtkAllocation card;
  gtk_widget_get_allocation(ConfirmLogoutDialog::cardOf(dialog()), &card);
  // Beside the card, and inside its top edge (above the title).
  const int sx = 30, sy = 700;
  const int cx = card.x + card.width / 2, cy = card.y + 6;
  const auto expectOpacity = [&](double opacity) {
    SCOPED_TRACE(::testing::Message() << "opacity " << opacity);
    const Rendering frame(screen);
    EXPECT_TRUE(near(opaque(frame.pixel(sx, sy)),
                     lerpArgb(opaque(before.pixel(sx, sy)), 0xFF000000u, 0.54 * opacity)));
    EXPECT_TRUE(near(opaque(frame.pixel(cx, cy)), lerpArgb(opaque(before.pixel(cx, cy)),
                                                           shown.dialog.backgroundColor, opacity)));
  };
  const double half = 0.684643;  // the ease-out curve half way
  expectOpacity(0.0);
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  expectOpacity(half);
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  expectOpacity(1.0);

  pressKey(XK_Escape);
  expectOpacity(1.0);
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  expectOpacity(half);
  // Answered, the dialog still takes the click beside it, and nothing beneath does.
  clickOn(settingsButton());
  EXPECT_EQ(router->location(), "/home") << "modal to the pointer until it has faded out";
  clock_.advance(ConfirmLogoutDialog::fadeDuration / 2);
  waitFrames(screen);
  expectOpacity(0.0);
  EXPECT_FALSE(hasTickCallback(layers)) << "nothing moves any more";
  clickOn(settingsButton());
  EXPECT_EQ(router->location(), "/home/settings");
}

TEST_F(QueueDisplayScreenTest, ScreenThatGoesWhileTheDialogIsOpenSignsNobodyOut) {
  clickOn(logoutButton());
  ASSERT_NE(dialog(), nullptr);
  gtk_widget_destroy(screen);
  pellora::testing::pumpMainContext();
  EXPECT_EQ(signOut->logouts, 0);
  EXPECT_FALSE(signedOut());
}

TEST_F(QueueDisplayScreenTest, TextsComeFromTheActiveLanguage) {
  open("hu");
  EXPECT_NE(findButtonNamed(screen, "Beállítások"), nullptr);
  EXPECT_NE(findButtonNamed(screen, "Kijelentkezés"), nullptr);
  g_autofree gchar* tooltip = gtk_widget_get_tooltip_text(findButtonNamed(screen, "Beállítások"));
  EXPECT_STREQ(tooltip, "Beállítások");
  GtkWidget* readyColumn = gtk_widget_get_ancestor(readyGrid, GTK_TYPE_BOX);
  GtkWidget* preparingColumn = gtk_widget_get_ancestor(preparingGrid, GTK_TYPE_BOX);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(QueueNumberColumn::headingOf(preparingColumn))),
               "Készül");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(QueueNumberColumn::headingOf(readyColumn))),
               "Átvehető");
}

TEST_F(QueueDisplayScreenTest, ConnectionNoticeShowsOnlyAfterFifteenSecondsDownAndUntilLive) {
  send({.preparing = {118, 119}, .ready = {112}});
  clock_.advance(1s);  // the tiles' entrance is over
  waitFrames(screen);
  const std::size_t liveTimers = clock_.pendingTimers();
  const auto gridTop = [&] {
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(preparingGrid, screen, 0, 0, &x, &y);
    return y;
  };
  const int top = gridTop();
  ASSERT_NE(connectionNotice(), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(connectionNotice()));

  // A routine reconnection never shows, and leaves no timer behind.
  connectionLost(async::DateTime::local(2026, 12, 15, 14, 2));
  clock_.advance(5s);
  connectionBack();
  EXPECT_FALSE(gtk_widget_get_visible(connectionNotice()));
  EXPECT_EQ(clock_.pendingTimers(), liveTimers);

  connectionLost(async::DateTime::local(2026, 12, 15, 14, 2, 59));
  clock_.advance(14999ms);
  waitFrames(screen);
  EXPECT_FALSE(gtk_widget_get_visible(connectionNotice()));
  clock_.advance(1ms);
  waitFrames(screen);
  ASSERT_TRUE(gtk_widget_get_visible(connectionNotice()));
  EXPECT_EQ(noticeLines(),
            (std::vector<std::string>{"Connection lost. Reconnecting...", "Last update: 14:02"}));
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(connectionNotice())),
               "Connection lost. Reconnecting... Last update: 14:02");
  // In the error-container colour, left of the buttons; the columns stay as they were.
  Rendering board(screen);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(connectionNotice(), screen, 4,
                                   gtk_widget_get_allocated_height(connectionNotice()) / 2, &x, &y);
  EXPECT_TRUE(near(opaque(board.pixel(x, y)), theme->value().colorScheme.errorContainer));
  int buttonX = 0;
  gtk_widget_translate_coordinates(settingsButton(), screen, 0, 0, &buttonX, &y);
  EXPECT_LT(x, buttonX);
  EXPECT_EQ(NumberGrid::count(preparingGrid), 2u);
  EXPECT_EQ(NumberGrid::count(readyGrid), 1u);
  EXPECT_EQ(gridTop(), top) << "the columns moved";

  connectionBack();
  EXPECT_FALSE(gtk_widget_get_visible(connectionNotice()));
  EXPECT_EQ(clock_.pendingTimers(), liveTimers);

  // A board that was never live since it opened has no last update to tell.
  connectionLost(std::nullopt);
  clock_.advance(15s);
  waitFrames(screen);
  EXPECT_EQ(noticeLines(), (std::vector<std::string>{"Connection lost. Reconnecting..."}));

  // Opened while the feed is already down for long: at once.
  open("hu");
  repository->setConnection(QueueConnectionState::reconnecting(
      async::DateTime::local(2026, 12, 15, 9, 5), clock_.elapsed() - 20s));
  waitFrames(screen);
  EXPECT_EQ(noticeLines(), (std::vector<std::string>{"Megszakadt a kapcsolat. Újracsatlakozás...",
                                                     "Utolsó frissítés: 09:05"}));
}

// A screen smaller than any the layout is made for: the window stays the screen's size, the
// columns may clip, and the notice and both buttons are whole inside it and work.
TEST_F(QueueDisplayScreenTest, OnAScreenTooSmallTheNoticeAndButtonsStayReachable) {
  const struct {
    int width;
    int height;
    const char* language;
    const char* settings;
    const char* signOut;
  } screens[] = {{480, 320, "en", "Settings", "Sign out"},
                 {480, 320, "hu", "Beállítások", "Kijelentkezés"},
                 {320, 240, "en", "Settings", "Sign out"}};
  for (const auto& size : screens) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                 size.language);
    open(size.language, false, {}, size.width, size.height);
    send({.preparing = {118, 119, 121, 122, 124, 125, 127, 128, 130, 131, 133},
          .ready = {112, 114, 115, 117}});
    repository->setConnection(QueueConnectionState::reconnecting(
        async::DateTime::local(2026, 12, 15, 14, 2), clock_.elapsed() - 20s));
    clock_.advance(1s);
    waitFrames(screen);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    EXPECT_EQ(width, size.width);
    EXPECT_EQ(height, size.height);
    ASSERT_TRUE(gtk_widget_get_visible(connectionNotice()));
    GtkWidget* settings = findButtonNamed(screen, size.settings);
    GtkWidget* logout = findButtonNamed(screen, size.signOut);
    ASSERT_TRUE(settings && logout);
    for (GtkWidget* part : {connectionNotice(), settings, logout}) {
      SCOPED_TRACE(G_OBJECT_TYPE_NAME(part));
      int x = 0;
      int y = 0;
      gtk_widget_translate_coordinates(part, window, 0, 0, &x, &y);
      EXPECT_GE(x, 0);
      EXPECT_GE(y, 0);
      EXPECT_LE(x + gtk_widget_get_allocated_width(part), size.width);
      EXPECT_LE(y + gtk_widget_get_allocated_height(part), size.height);
    }
    clickOn(settings);
    EXPECT_EQ(router->location(), "/home/settings");
    clickOn(logout);
    EXPECT_NE(dialog(), nullptr);
  }
}

// The whole board drawn at 1280 x 720 in both brightnesses. With PELLORA_SCREENSHOT_DIR set it
// also writes board-light.png and board-dark.png there (docs/screenshots holds the committed
// ones), with the connection notice and at the extra large number size; with
// PELLORA_SCREENSHOT_EXTRAS it adds the overlay and the dialog.
TEST_F(QueueDisplayScreenTest, WholeBoardInLightAndDark) {
  const char* directory = std::getenv("PELLORA_SCREENSHOT_DIR");
  // The board as the screenshot `file` in that folder.
  const auto shoot = [&](const std::string& file) {
    const std::string path = std::string(directory) + "/" + file;
    EXPECT_TRUE(Rendering(screen, CAIRO_FORMAT_RGB24).writePng(path)) << path;
  };
  pellora::testing::BoardPreferencesSandbox preferences;  // the number size is saved
  const auto showBoard = [this] {
    send({.preparing = {118, 119, 121, 122, 124, 125, 127, 128, 130, 131, 133},
          .ready = {112, 114, 115, 117}});
    clock_.advance(350ms);
    waitFrames(screen);
  };
  for (const bool dark : {false, true}) {
    if (dark) open("en", true);
    const std::string name = dark ? "board-dark" : "board-light";
    showBoard();
    Rendering board(screen);
    const ColorScheme& scheme = theme->value().colorScheme;
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(readyGrid, screen, 12, 40, &x, &y);
    EXPECT_EQ(opaque(board.pixel(x, y)), scheme.primaryContainer) << name;
    gtk_widget_translate_coordinates(preparingGrid, screen, 12, 40, &x, &y);
    EXPECT_EQ(opaque(board.pixel(x, y)), scheme.surfaceContainerHighest) << name;
    if (directory) shoot(name + ".png");

    // And with the connection notice, in both languages.
    for (const char* language : {"en", "hu"}) {
      if (!directory) break;
      if (std::string(language) == "hu") {
        open("hu", dark);
        showBoard();
      }
      repository->setConnection(QueueConnectionState::reconnecting(
          async::DateTime::local(2026, 12, 15, 14, 2), clock_.elapsed() - 20s));
      waitFrames(screen);
      shoot(name + "-offline-" + language + ".png");
    }
    if (directory) {
      // And at the largest number size.
      open("en", dark);
      showBoard();
      pellora::testing::runTask(
          container->notifier(numberSizeProvider)->set(NumberSize::extraLarge));
      clock_.advance(250ms);
      waitFrames(screen);
      shoot(name + "-extra-large.png");
      open("en", dark);
      showBoard();
    }

    if (!directory || !std::getenv("PELLORA_SCREENSHOT_EXTRAS")) continue;
    send({.ready = {112, 114, 115, 117, 120}, .newlyReadyNumber = 120});
    clock_.advance(550ms);
    waitFrames(screen);
    shoot(name + "-overlay.png");
    waitForOverlayToGo();
    clickOn(logoutButton());
    // Away from the buttons, so no tooltip is left over.
    clickOn(ConfirmLogoutDialog::cardOf(dialog()));
    clock_.advance(ConfirmLogoutDialog::fadeDuration);
    waitFrames(screen);
    shoot(name + "-dialog.png");
  }
}

// The board on a wall with a touch screen: `--kiosk` and the guard that comes with it.
class KioskBoardTest : public QueueDisplayScreenTest {
 protected:
  void SetUp() override { openKiosk("en"); }
  void openKiosk(const char* language, bool dark = false) {
    open(language, dark, KioskOptions{.kiosk = true, .holdGuard = true});
  }

  void release() { releasePointer(window); }
  bool hintShown(GtkWidget* button) {
    GtkWidget* hint = view::HoldToActivate::hintOf(button);
    return hint && gtk_widget_get_visible(hint);
  }
  std::string hintText(GtkWidget* button) {
    GtkWidget* label = findByType(view::HoldToActivate::hintOf(button), GTK_TYPE_LABEL);
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
  }
};

// A press let go before 2 s does nothing but show the hint for 3 s; one held 2 s acts then, while
// still held, and its release adds nothing. The same for both staff buttons.
TEST_F(KioskBoardTest, StaffButtonsActOnlyOnAPressHeldTwoSeconds) {
  struct Case {
    const char* name;
    GtkWidget* button;
    std::function<bool()> acted;
    std::function<void()> undo;
  };
  const Case cases[] = {
      {"settings", settingsButton(), [&] { return router->location() == "/home/settings"; },
       [&] { router->go("/home"); }},
      {"sign out", logoutButton(), [&] { return dialog() != nullptr; },
       [&] {
         waitFrames(screen);
         clickOn(findButtonLabelled(dialog(), "Cancel"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(view::HoldToActivate::isAttached(c.button));
    pressOn(c.button);
    clock_.advance(1900ms);
    release();
    EXPECT_FALSE(c.acted());
    EXPECT_TRUE(hintShown(c.button));
    EXPECT_EQ(hintText(c.button), "Hold to open");
    EXPECT_EQ(view::HoldToActivate::progress(c.button), 0.0) << "the ring goes with the finger";
    clock_.advance(2999ms);
    EXPECT_TRUE(hintShown(c.button));
    clock_.advance(1ms);
    EXPECT_FALSE(hintShown(c.button));

    pressOn(c.button);
    clock_.advance(1999ms);
    EXPECT_FALSE(c.acted());
    clock_.advance(1ms);
    EXPECT_TRUE(c.acted()) << "at 2 s, still held";
    release();
    EXPECT_FALSE(hintShown(c.button));
    EXPECT_TRUE(c.acted());
    c.undo();
    EXPECT_FALSE(c.acted());

    // Slid off the button before the ring is full: nothing, not even the hint.
    pressOn(c.button);
    clock_.advance(1s);
    movePointerTo(window, 600, 400);
    release();
    clock_.advance(2s);
    EXPECT_FALSE(c.acted());
    EXPECT_FALSE(hintShown(c.button));

    // A number announced meanwhile lies over the button: the hold ends under it.
    pressOn(c.button);
    send({.ready = {7}, .newlyReadyNumber = 7});
    clock_.advance(2s);
    release();
    EXPECT_FALSE(c.acted());
    waitForOverlayToGo();
  }
  EXPECT_EQ(signOut->logouts, 0);
}

// Enter and Space on the focused button, and a screen reader's action, act at once: the guard is
// against hands on the glass, not staff at a keyboard.
TEST_F(KioskBoardTest, KeyboardAndAccessibilityActAtOnce) {
  for (const KeySym key : {XK_Return, XK_space}) {
    SCOPED_TRACE(XKeysymToString(key));
    gtk_widget_grab_focus(settingsButton());
    pressKey(key);
    EXPECT_EQ(router->location(), "/home/settings");
    router->go("/home");
    gtk_widget_grab_focus(logoutButton());
    pressKey(key);
    ASSERT_NE(dialog(), nullptr);
    waitFrames(screen);
    pressKey(XK_Escape);
    ASSERT_EQ(dialog(), nullptr);
  }
  AtkObject* accessible = gtk_widget_get_accessible(settingsButton());
  ASSERT_TRUE(ATK_IS_ACTION(accessible));
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(accessible), 0));
  EXPECT_TRUE(runUntil([&] { return router->location() == "/home/settings"; }));
  EXPECT_FALSE(hintShown(settingsButton()));
}

// While held, a ring in the primary colour fills clockwise from the top: half of it at 1 s. The
// press still sparkles and lays its pressed layer. With PELLORA_SCREENSHOT_DIR set the corner
// with the buttons is saved twice the size (hold-ring-half-light.png, hold-ring-half-dark.png).
TEST_F(KioskBoardTest, RingFillsInThePrimaryColourWhileHeld) {
  const char* directory = std::getenv("PELLORA_SCREENSHOT_DIR");
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    if (dark) openKiosk("en", true);
    GtkWidget* button = settingsButton();
    const int width = gtk_widget_get_allocated_width(button);
    const int height = gtk_widget_get_allocated_height(button);
    pressOn(button);
    EXPECT_EQ(view::InkResponse::splashes(button).size(), 1u);
    clock_.advance(1s);
    waitFrames(screen);
    EXPECT_DOUBLE_EQ(view::HoldToActivate::progress(button), 0.5);
    EXPECT_GT(view::InkResponse::layers(button).pressed, 0.0);
    const Argb primary = theme->value().colorScheme.primary;
    const Rendering held(button, CAIRO_FORMAT_RGB24);
    EXPECT_TRUE(near(opaque(held.pixel(width / 2 + 3, 1)), primary)) << "top";
    EXPECT_TRUE(near(opaque(held.pixel(width - 2, height / 2 - 1)), primary)) << "right";
    EXPECT_FALSE(near(opaque(held.pixel(1, height / 2 - 1)), primary)) << "left, still empty";
    EXPECT_FALSE(near(opaque(held.pixel(width / 2 - 3, 1)), primary)) << "just before the top";
    if (directory) {
      int x = 0;
      int y = 0;
      GtkWidget* corner = gtk_widget_get_parent(button);
      gtk_widget_translate_coordinates(corner, screen, 0, 0, &x, &y);
      const int cropWidth = gtk_widget_get_allocated_width(corner) + 16;
      const int cropHeight = gtk_widget_get_allocated_height(corner) + 32;
      const Rendering board(screen, CAIRO_FORMAT_RGB24);
      const std::string path =
          std::string(directory) + "/hold-ring-half" + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(writeEnlargedPng(board.surface(), x - 16, y - 16, cropWidth, cropHeight, path))
          << path;
    }
    release();
    EXPECT_EQ(view::HoldToActivate::progress(button), 0.0);
    EXPECT_EQ(router->location(), "/home");
  }
}

TEST_F(KioskBoardTest, HintSpeaksTheActiveLanguage) {
  openKiosk("hu");
  GtkWidget* button = findButtonNamed(screen, "Kijelentkezés");
  clickOn(button);
  EXPECT_TRUE(hintShown(button));
  EXPECT_EQ(hintText(button), "Tartsa lenyomva");
}

// Outside kiosk mode, and in kiosk mode with `--kiosk-guard=none`, a tap works as it always did.
TEST_F(QueueDisplayScreenTest, WithoutTheGuardATapActsAtOnce) {
  const struct {
    const char* name;
    KioskOptions options;
  } cases[] = {
      {"desktop", KioskOptions{}},
      {"--kiosk-guard=none", KioskOptions{.kiosk = true, .holdGuard = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open("en", false, c.options);
    EXPECT_FALSE(view::HoldToActivate::isAttached(settingsButton()));
    clickOn(settingsButton());
    EXPECT_EQ(router->location(), "/home/settings");
    clickOn(logoutButton());
    EXPECT_NE(dialog(), nullptr);
  }
}

}  // namespace
}  // namespace pellora
