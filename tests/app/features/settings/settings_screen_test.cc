/*
 * Drives the settings screen in a real GTK window and checks what it shows, saves and draws. The
 * fixture initializes a provider container over a sandboxed preferences file, and open() hands it
 * to the screen with a router, a language and a theme. A typical test clicks a widget, reads the
 * provider at once, lets a frame pass with nextFrame() so that the widgets catch up, and then
 * polls the file until the choice is there. restart() puts a new container over the same file, so
 * a choice that survives it was loaded from disk. Animations are stepped through the virtual clock
 * instead of being waited for.
 */
#include "features/settings/presentation/settings_screen.h"

#include "app/core/settings/board_preferences_sandbox.h"
#include "core/router/app_routes.h"
#include "core/settings/announcement_notifier.h"
#include "core/settings/locale_notifier.h"
#include "core/settings/number_size_notifier.h"
#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "core/theme/app_palette_swatch.h"
#include "core/theme/app_palette_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_style_provider.h"
#include "features/settings/presentation/palette_swatch.h"
#include "features/settings/presentation/segmented_button.h"
#include "features/settings/presentation/theme_mode_selector.h"
#include "run_task.h"
#include "screen_test.h"
#include "view/max_width_box.h"

#include <cairo.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pellora {
namespace {

using pellora::testing::cssColorOf;
using pellora::testing::cssFontWeightOf;
using pellora::testing::findAncestorByStyleClass;
using pellora::testing::findByStyleClass;
using pellora::testing::findByType;
using pellora::testing::findLabel;
using pellora::testing::findWidget;
using pellora::testing::readFile;
using pellora::testing::Rendering;
using pellora::testing::runTask;
using pellora::testing::runUntil;
using pellora::testing::shownLabelTexts;
using namespace std::chrono_literals;

// The order matters: the width test takes these as the tiles from left to right, with the first at
// the left edge and the third at the right.
constexpr std::array kPalettes = {AppPalette::warm, AppPalette::blue, AppPalette::green};
constexpr std::array kModes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};

// GTK hands out a new copy that the caller must free, or null when there is no tooltip. Null
// becomes an empty string here, since std::string can't be built from a null pointer.
std::string tooltipOf(GtkWidget* widget) {
  gchar* text = gtk_widget_get_tooltip_text(widget);
  std::string tooltip = text ? text : "";
  g_free(text);
  return tooltip;
}

// The widget's box with its position relative to the ancestor. GTK's own allocation gives the
// size, and translating the widget's corner (0, 0) then overwrites x and y. Both widgets must be
// realized in the same toplevel, so call this after open().
GtkAllocation allocationIn(GtkWidget* widget, GtkWidget* ancestor) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  gtk_widget_translate_coordinates(widget, ancestor, 0, 0, &allocation.x, &allocation.y);
  return allocation;
}

// Pixels in the box of a rendering of an opaque window that are nearly white.
int whitePixels(const Rendering& rendering, const GtkAllocation& box) {
  int count = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      const Argb p = rendering.pixel(x, y);
      // All three channels must be above 240, so (241, 241, 241) counts and (255, 255, 240) does
      // not. This lets in slightly blended pixels but not a pale tint.
      if (redOf(p) > 240 && greenOf(p) > 240 && blueOf(p) > 240) ++count;
    }
  }
  return count;
}

// Compares red, green and blue and ignores alpha. For (100, 120, 140) and (101, 118, 140) the
// differences are 1, 2 and 0, so the result is 2.
int largestChannelDifference(Argb a, Argb b) {
  return std::max({std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                   std::abs(blueOf(a) - blueOf(b))});
}

// The program around the screen: the production providers over a temporary XDG_DATA_HOME with
// the board's application identifier, the router on the settings location, the theme CSS on the
// display, and the virtual clock for the animations.
class SettingsScreenTest : public pellora::testing::ScreenTest {
 protected:
  // The member initializers below have already run, so the sandbox, theme and style exist by now.
  // The window is left to each test, which can pick the language, size or theme first.
  SettingsScreenTest() {
    style.apply(theme->value());
    start();
  }
  // The widgets go before the fixture lets go of the container they were built with. close() does
  // nothing if the test has already closed the window.
  ~SettingsScreenTest() override {
    close();
    container.reset();
  }

  // What the program does before its first frame.
  void start() {
    // The container starts without the saved choices; each notifier's initialize() is run before a
    // screen is opened, so the first build already shows them.
    container = std::make_shared<providers::ProviderContainer>();
    runTask(container->notifier(themeModeProvider)->initialize());
    runTask(container->notifier(localeProvider)->initialize());
    runTask(container->notifier(paletteProvider)->initialize());
    runTask(container->notifier(numberSizeProvider)->initialize());
    runTask(container->notifier(announcementProvider)->initialize());
  }
  // Stands in for quitting and launching again. The sandbox, router and theme stay as they are.
  // Wait for saved() before calling this, or the new container may read the file before the choice
  // has reached it.
  void restart() {
    close();
    container.reset();
    start();
  }

  // Builds the screen in a toplevel of the given size and returns once it is laid out. The
  // language is fixed at creation, and lookups by English label such as selector() work only with
  // "en".
  GtkWidget* open(const char* language = "en", int width = 1280, int height = 720) {
    const ScreenContext context{
        .container = container,
        .router = router,
        .localizations = lookupAppLocalizations(view::Locale(language)),
        .theme = theme,
    };
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "pellora");
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    screen = SettingsScreen::create(context);
    gtk_container_add(GTK_CONTAINER(window), screen);
    gtk_widget_show_all(window);
    // Being mapped is not enough, as the window may not have its requested width yet and the
    // geometry checks would measure an interim layout. This is EXPECT and not ASSERT because
    // ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(runUntil([&] {
      return gtk_widget_get_mapped(screen) && gtk_widget_get_allocated_width(window) == width;
    }));
    nextFrame();  // the layout of the final window size
    return screen;
  }
  void close() {
    // Destroying the toplevel destroys the screen inside it, so both pointers are cleared
    // together. That also makes a second call harmless, as when the destructor follows a test that
    // closed the window itself.
    if (window) gtk_widget_destroy(window);
    window = screen = nullptr;
  }

  GtkWidget* swatch(AppPalette palette) const {
    return findWidget(screen, [palette](GtkWidget* widget) {
      // The type check has to come first: the search also visits widgets of other types, and
      // palette() is asked only about real swatches.
      return G_TYPE_CHECK_INSTANCE_TYPE(widget, detail::PaletteSwatch::type()) &&
             detail::PaletteSwatch::palette(widget) == palette;
    });
  }
  // The column that holds the title row and both sections: what the width limit holds.
  GtkWidget* contentColumn() const {
    GtkWidget* limit = findByType(screen, view::MaxWidthBox::type());
    // The returned list belongs to the caller and is freed below, while the widgets in it still
    // belong to their container. An empty container gives a null list and so a null column.
    GList* children = gtk_container_get_children(GTK_CONTAINER(limit));
    GtkWidget* column = children ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return column;
  }
  // The swatch's white check mark.
  static GtkWidget* checkMark(GtkWidget* swatch) {
    return findByStyleClass(swatch, "swatch-check");
  }
  // The screen's only icon button, in the title row.
  GtkWidget* backButton() const { return findByStyleClass(screen, "icon-button"); }
  // The segmented button with a segment labelled `label`.
  GtkWidget* selectorOffering(const char* label) const {
    // Goes from the label up to the enclosing control, so any one segment's text identifies the
    // whole selector, whichever segment is selected.
    return findAncestorByStyleClass(findLabel(screen, label), "segmented");
  }
  GtkWidget* selector() const { return selectorOffering("Dark"); }  // the theme mode's
  std::optional<AppPalette> selectedSwatch() const {
    std::optional<AppPalette> selected;
    // Visits every palette instead of stopping at the first match, so that a second selected
    // swatch is reported. With none selected the result is empty and fails the caller's
    // comparison.
    for (const AppPalette palette : kPalettes) {
      if (detail::PaletteSwatch::isSelected(swatch(palette))) {
        EXPECT_FALSE(selected) << "two swatches selected";
        selected = palette;
      }
    }
    return selected;
  }
  // The segment shown selected, checking that exactly one toggle is down.
  std::optional<ThemeMode> selectedSegment() const {
    // Empty when no toggle is down. If two are down, the expectation fails and the later mode in
    // kModes is returned.
    std::optional<ThemeMode> selected;
    for (const ThemeMode mode : kModes) {
      GtkWidget* segment = ThemeModeSelector::segment(selector(), mode);
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(segment))) {
        EXPECT_FALSE(selected) << "two segments selected";
        selected = mode;
      }
    }
    return selected;
  }
  // The file as the last save left it.
  std::string savedPreferences() const { return readFile(preferences.file()).value_or(""); }
  // A plain text search for name and value together, such as "name":"value" with no space after
  // the colon. A change in how the file is formatted would make these waits time out.
  bool saved(const std::string& member) const {
    return savedPreferences().find(member) != std::string::npos;
  }
  // Lets a frame pass so the screen builds from the latest state.
  void nextFrame() {
    bool ticked = false;
    // The callback runs once, early in the next frame, and removes itself by its return value. The
    // screen must be open, since the ticks come from its frame clock. The pump afterwards handles
    // what is still pending in the main loop.
    gtk_widget_add_tick_callback(
        screen,
        [](GtkWidget*, GdkFrameClock*, gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &ticked, nullptr);
    ASSERT_TRUE(runUntil([&] { return ticked; }));
    testing::pumpMainContext();
  }

  // Declared first and so destroyed last: the file's sandbox is in place before start() loads from
  // it and outlives the container.
  testing::BoardPreferencesSandbox preferences;
  std::shared_ptr<providers::ProviderContainer> container;
  // Starts directly on the settings location, so the back button test needs no navigation
  // beforehand.
  std::shared_ptr<Router> router = std::make_shared<Router>(
      AppRoutes::table(), std::string(AppRoutes::settings), Router::RedirectRule{});
  // Shared with the screen through its context. A test changes it with set(), which is separate
  // from style.apply(), the call that renews the CSS.
  std::shared_ptr<CurrentTheme> theme =
      std::make_shared<CurrentTheme>(AppTheme::light(AppPalette::blue));
  ThemeStyleProvider style{gdk_screen_get_default()};
  GtkWidget* window = nullptr;
  GtkWidget* screen = nullptr;
};

TEST_F(SettingsScreenTest, DefaultsSelectBlueAndFollowTheDesktop) {
  open();
  EXPECT_EQ(selectedSwatch(), AppPalette::blue);
  EXPECT_EQ(selectedSegment(), ThemeMode::system);
  EXPECT_TRUE(gtk_widget_get_visible(checkMark(swatch(AppPalette::blue))));
  EXPECT_FALSE(gtk_widget_get_visible(checkMark(swatch(AppPalette::warm))));

  // A multiset ignores the order of the labels but counts repeats, so a missing, extra or doubled
  // text fails.
  EXPECT_EQ(shownLabelTexts(screen),
            (std::multiset<std::string>{"Settings", "Color palette", "Warm", "Blue", "Green",
                                        "Appearance", "System", "Light", "Dark", "Announcement",
                                        "Silent", "Chime", "Voice", "Number size", "Normal",
                                        "Large", "Extra large"}));
  // Segments count from zero: Silent, Chime, Voice gives 1 for Chime, the default. The number size
  // defaults to its first segment, 0.
  EXPECT_EQ(SegmentedButton::selected(selectorOffering("Chime")), 1u);
  EXPECT_EQ(SegmentedButton::selected(selectorOffering("Large")), 0u);
  GtkWidget* back = backButton();
  EXPECT_EQ(tooltipOf(back), "Back");
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(back)), "Back");

  // Headings and swatch labels take their colours and weights from the theme.
  const ColorScheme& scheme = theme->value().colorScheme;
  EXPECT_EQ(cssColorOf(findLabel(screen, "Appearance")), scheme.onSurfaceVariant);
  // Blue is the selected swatch, so its label has the on-container colour and weight 700, while
  // the unselected Warm keeps the theme's label colour and weight 500.
  EXPECT_EQ(cssColorOf(findLabel(screen, "Blue")), scheme.onPrimaryContainer);
  EXPECT_EQ(cssFontWeightOf(findLabel(screen, "Blue")), 700);
  EXPECT_EQ(cssColorOf(findLabel(screen, "Warm")), theme->value().textTheme.labelLarge.color);
  EXPECT_EQ(cssFontWeightOf(findLabel(screen, "Warm")), 500);
  EXPECT_EQ(cssFontWeightOf(findLabel(screen, "Settings")), 700);
}

TEST_F(SettingsScreenTest, ChoosingDarkTakesEffectAtOnceIsSavedAndSurvivesARestart) {
  open();
  gtk_button_clicked(GTK_BUTTON(ThemeModeSelector::segment(selector(), ThemeMode::dark)));
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::dark);  // before any save or frame
  nextFrame();
  EXPECT_EQ(selectedSegment(), ThemeMode::dark);
  // The save finishes some time after the click. Waiting for it here is what makes the restart
  // below load the new value and not the old one.
  ASSERT_TRUE(runUntil([&] { return saved(R"("pellora.settings_theme_mode":"dark")"); }))
      << savedPreferences();

  restart();
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::dark);
  open();
  EXPECT_EQ(selectedSegment(), ThemeMode::dark);
}

// The announcement and the number size: a press takes effect at once, shows as the selection,
// is saved under its name and is selected again after a restart.
TEST_F(SettingsScreenTest, AnnouncementAndNumberSizeAreChosenSavedAndShownAfterARestart) {
  const struct {
    const char* name;
    const char* offering;  // the label of one of the selector's segments
    // Zero-based position in the selector that contains the offering label, which need not be the
    // segment pressed: case one finds the selector by "Chime" and presses 0, Silent.
    std::size_t segment;
    std::function<bool(providers::ProviderContainer&)> inForce;
    const char* saved;
  } cases[] = {
      {"silent", "Chime", 0,
       [](auto& c) { return c.read(announcementProvider) == Announcement::silent; },
       R"("pellora.settings_announcement":"silent")"},
      {"voice", "Chime", 2,
       [](auto& c) { return c.read(announcementProvider) == Announcement::voice; },
       R"("pellora.settings_announcement":"voice")"},
      {"extra large", "Large", 2,
       [](auto& c) { return c.read(numberSizeProvider) == NumberSize::extraLarge; },
       R"("pellora.settings_number_size":"extra_large")"},
  };
  // The cases share one preferences file, so each starts from what the one before saved. Voice is
  // pressed while silent is in force, which makes it a real change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    gtk_button_clicked(
        GTK_BUTTON(SegmentedButton::segment(selectorOffering(c.offering), c.segment)));
    EXPECT_TRUE(c.inForce(*container));
    nextFrame();
    EXPECT_EQ(SegmentedButton::selected(selectorOffering(c.offering)), c.segment);
    ASSERT_TRUE(runUntil([&] { return saved(c.saved); })) << savedPreferences();
    restart();
    // Checked before the screen opens, so the value comes from the notifiers' loading and not from
    // anything the screen does.
    EXPECT_TRUE(c.inForce(*container));
    open();
    EXPECT_EQ(SegmentedButton::selected(selectorOffering(c.offering)), c.segment);
  }
}

// A click on a GtkToggleButton flips it, so pressing the active segment could leave none down. The
// selection is checked right after the click and again after a frame, when the screen has had the
// chance to rebuild.
TEST_F(SettingsScreenTest, PressingTheSelectedSegmentKeepsItSelected) {
  open();
  gtk_button_clicked(GTK_BUTTON(ThemeModeSelector::segment(selector(), ThemeMode::system)));
  EXPECT_EQ(selectedSegment(), ThemeMode::system);
  nextFrame();
  EXPECT_EQ(selectedSegment(), ThemeMode::system);
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::system);
}

TEST_F(SettingsScreenTest, TappingASwatchChoosesItsPaletteAndMovesTheSelectionIn180Ms) {
  open();
  const ColorScheme& scheme = theme->value().colorScheme;
  // The looks are fill, border colour and border width. Both are computed once from the blue theme
  // and still hold after warm is chosen: the tap swaps which tile has which look, not the colours
  // themselves.
  const detail::PaletteSwatch::TileLook selected{scheme.primaryContainer, scheme.primary, 2.0};
  const detail::PaletteSwatch::TileLook unselected{scheme.surface, scheme.outlineVariant, 1.0};
  GtkWidget* warm = swatch(AppPalette::warm);
  GtkWidget* blue = swatch(AppPalette::blue);
  EXPECT_EQ(detail::PaletteSwatch::shownLook(blue), selected);
  EXPECT_EQ(detail::PaletteSwatch::shownLook(warm), unselected);

  gtk_button_clicked(GTK_BUTTON(warm));
  EXPECT_EQ(container->read(paletteProvider), AppPalette::warm);
  // Must come before the clock is advanced: the screen takes up the new choice in this frame, and
  // the animation runs from there.
  nextFrame();
  EXPECT_EQ(selectedSwatch(), AppPalette::warm);
  EXPECT_TRUE(gtk_widget_get_visible(checkMark(warm)));
  EXPECT_FALSE(gtk_widget_get_visible(checkMark(blue)));

  // Half of the 180 ms. Warm's border grows from 1 to 2 and blue's shrinks from 2 to 1, so both
  // measure 1.5 at this point.
  clock_.advance(90ms);
  const detail::PaletteSwatch::TileLook halfway = detail::PaletteSwatch::shownLook(warm);
  EXPECT_NEAR(halfway.borderWidth, 1.5, 0.01);
  // One step per channel is allowed for rounding when the colours are mixed.
  EXPECT_LE(largestChannelDifference(halfway.fill,
                                     lerpArgb(scheme.surface, scheme.primaryContainer, 0.5)),
            1);
  EXPECT_NEAR(detail::PaletteSwatch::shownLook(blue).borderWidth, 1.5, 0.01);

  clock_.advance(90ms);
  // The full 180 ms have passed, so the looks must match exactly, without the tolerance used
  // halfway.
  EXPECT_EQ(detail::PaletteSwatch::shownLook(warm), selected);
  EXPECT_EQ(detail::PaletteSwatch::shownLook(blue), unselected);
  EXPECT_FALSE(detail::PaletteSwatch::isAnimating(warm));
  ASSERT_TRUE(runUntil([&] { return saved(R"("pellora.settings_palette":"warm")"); }))
      << savedPreferences();
}

TEST_F(SettingsScreenTest, TappingTheSelectedSwatchChangesNothingOnScreen) {
  open();
  GtkWidget* blue = swatch(AppPalette::blue);
  const detail::PaletteSwatch::TileLook before = detail::PaletteSwatch::shownLook(blue);
  gtk_button_clicked(GTK_BUTTON(blue));
  nextFrame();
  EXPECT_EQ(container->read(paletteProvider), AppPalette::blue);
  EXPECT_EQ(selectedSwatch(), AppPalette::blue);
  for (const AppPalette palette : kPalettes) {
    // Comparing looks alone could miss an animation that has just begun, so each swatch is also
    // asked whether one is running.
    EXPECT_FALSE(detail::PaletteSwatch::isAnimating(swatch(palette))) << toString(palette);
  }
  EXPECT_EQ(detail::PaletteSwatch::shownLook(blue), before);
}

TEST_F(SettingsScreenTest, ShowsHungarianTexts) {
  open("hu");
  EXPECT_EQ(shownLabelTexts(screen),
            (std::multiset<std::string>{"Beállítások", "Színpaletta", "Meleg", "Kék", "Zöld",
                                        "Megjelenés", "Rendszer", "Világos", "Sötét", "Bejelentés",
                                        "Néma", "Hangjelzés", "Bemondás", "Számok mérete", "Normál",
                                        "Nagy", "Extra nagy"}));
  GtkWidget* back = backButton();
  EXPECT_EQ(tooltipOf(back), "Vissza");
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(back)), "Vissza");
  // A swatch's accessible name must be translated along with its visible label.
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(swatch(AppPalette::green))), "Zöld");
}

TEST_F(SettingsScreenTest, BackButtonPopsToTheBoard) {
  open();
  gtk_button_clicked(GTK_BUTTON(backButton()));
  EXPECT_EQ(router->location(), AppRoutes::home);
}

TEST_F(SettingsScreenTest, ContentIsAtMost560WideAndTheSwatchesShareItEqually) {
  for (const int windowWidth : {1280, 500}) {
    SCOPED_TRACE(windowWidth);
    open("en", windowWidth);
    // The window leaves 24 px on each side. At 500 that is 452 px, below the 560 limit, so the
    // content starts at x = 24. At 1280 the limit wins and centring gives x = (1280 - 560) / 2 =
    // 360.
    const int expected = std::min(SettingsScreen::maxContentWidth, windowWidth - 2 * 24);
    const GtkAllocation content = allocationIn(contentColumn(), window);
    EXPECT_EQ(content.width, expected);
    EXPECT_EQ(content.x, (windowWidth - expected) / 2);
    EXPECT_EQ(content.y, 24);

    std::array<GtkAllocation, 3> tiles{};
    for (std::size_t i = 0; i < kPalettes.size(); ++i) {
      tiles[i] = allocationIn(swatch(kPalettes[i]), window);
    }
    EXPECT_EQ(tiles[0].x, content.x + 6);
    EXPECT_EQ(tiles[2].x + tiles[2].width, content.x + content.width - 6);
    // The space rarely divides evenly. At 452 px, less 6 at each end and two gaps of 12, 416 px
    // remain for three tiles, or 138.67 each, so widths may differ by a pixel.
    for (const GtkAllocation& tile : tiles) EXPECT_NEAR(tile.width, tiles[0].width, 1);
    EXPECT_GE(tiles[1].x - (tiles[0].x + tiles[0].width), 12);
    close();
  }
}

TEST_F(SettingsScreenTest, SwatchesFollowAThemeChange) {
  open();
  const Theme dark = AppTheme::dark(AppPalette::blue);
  // The selection stays as it was, so only the colours move: the border widths are still 1 and 2
  // at the end. The swatches must still be animating after 100 ms and be done by 200.
  theme->set(dark);
  clock_.advance(100ms);
  EXPECT_TRUE(detail::PaletteSwatch::isAnimating(swatch(AppPalette::warm)));
  clock_.advance(100ms);
  EXPECT_EQ(detail::PaletteSwatch::shownLook(swatch(AppPalette::warm)),
            (detail::PaletteSwatch::TileLook{dark.colorScheme.surface,
                                             dark.colorScheme.outlineVariant, 1}));
  EXPECT_EQ(detail::PaletteSwatch::shownLook(swatch(AppPalette::blue)),
            (detail::PaletteSwatch::TileLook{dark.colorScheme.primaryContainer,
                                             dark.colorScheme.primary, 2}));
}

TEST_F(SettingsScreenTest, AChoiceIsSavedEvenWhenTheScreenClosesAtOnce) {
  open();
  gtk_button_clicked(GTK_BUTTON(swatch(AppPalette::green)));
  // No frame passes between click and close, so the save can't depend on the screen being rebuilt
  // or staying open. The container lives on and completes it.
  close();
  ASSERT_TRUE(runUntil([&] { return saved(R"("pellora.settings_palette":"green")"); }))
      << savedPreferences();
  // The closed screen no longer listens.
  runTask(container->notifier(paletteProvider)->setPalette(AppPalette::warm));
  // No expectation follows. The palette change, the theme change and a second of clock time would
  // each set off a listener or animation left behind, which would then work on destroyed widgets.
  theme->set(AppTheme::dark(AppPalette::warm));
  clock_.advance(1s);
}

// Pixels of the rendered screen in both brightnesses: the tiles, the gradient circles and the
// white check mark. With PELLORA_SCREENSHOT_DIR set, the renderings are saved there.
TEST_F(SettingsScreenTest, DrawsTilesCirclesAndTheCheckMark) {
  for (const Theme& shown : {AppTheme::light(AppPalette::blue), AppTheme::dark(AppPalette::blue)}) {
    SCOPED_TRACE(shown.isDark() ? "dark" : "light");
    // Both are set before the screen is created, so it is built in this brightness and no colour
    // animation is under way when the pixels are read.
    theme->set(shown);
    style.apply(shown);
    open();
    nextFrame();
    const Rendering rendering(window);
    if (const char* directory = g_getenv("PELLORA_SCREENSHOT_DIR")) {
      const std::string path =
          std::string(directory) + "/settings-" + (shown.isDark() ? "dark" : "light") + ".png";
      EXPECT_TRUE(rendering.writePng(path)) << path;
    }

    const ColorScheme& scheme = shown.colorScheme;
    for (const AppPalette palette : kPalettes) {
      SCOPED_TRACE(toString(palette));
      // Measured relative to the window because the rendering is of the whole window, so these
      // coordinates can be used directly as pixel positions.
      const GtkAllocation tile = allocationIn(swatch(palette), window);
      const bool selected = palette == AppPalette::blue;
      // Just inside the border, beside the circle.
      EXPECT_LE(largestChannelDifference(rendering.pixel(tile.x + 12, tile.y + tile.height / 2),
                                         selected ? scheme.primaryContainer : scheme.surface),
                2);
      EXPECT_LE(largestChannelDifference(rendering.pixel(tile.x + tile.width / 2, tile.y),
                                         selected ? scheme.primary : scheme.outlineVariant),
                40);  // the border blends with the backdrop at its antialiased edge

      // The circle is 44 px across, centred horizontally and 16 px below the tile's top. The
      // gradient runs from corner to corner of its box: the point (12, 12) lies 12/44 = 0.27 along
      // it and (32, 32) lies 32/44 = 0.73.
      const GtkAllocation circle{tile.x + (tile.width - 44) / 2, tile.y + 16, 44, 44};
      const Argb topLeft = rendering.pixel(circle.x + 12, circle.y + 12);
      const Argb bottomRight = rendering.pixel(circle.x + 32, circle.y + 32);
      EXPECT_LE(largestChannelDifference(
                    topLeft, lerpArgb(swatchPrimary(palette), swatchTertiary(palette), 0.27)),
                12);
      EXPECT_LE(largestChannelDifference(
                    bottomRight, lerpArgb(swatchPrimary(palette), swatchTertiary(palette), 0.73)),
                12);
      // Inside the circle only: the light surface around it is nearly white too.
      const GtkAllocation inner{circle.x + 8, circle.y + 8, 28, 28};
      // The 28 px square shares the circle's centre. Its corners are about 19.8 px away (14 times
      // the root of 2), within the radius of 22, so no backdrop pixel is counted.
      if (selected) {
        EXPECT_GT(whitePixels(rendering, inner), 15);
      } else {
        EXPECT_EQ(whitePixels(rendering, inner), 0);
      }
    }
    close();
  }
}

}  // namespace
}  // namespace pellora
