/*
 * Checks that a Theme's CSS reaches real GTK widgets, by asking their style contexts for computed
 * values rather than comparing CSS text. After a first test that just parses the CSS, the tests
 * apply a theme through a ThemeStyleProvider on the default screen, give widgets style classes or
 * text roles, and read back colours, sizes, fonts and heights. The fixture's root box holds the
 * widgets and frees them; the animation test builds a window of its own. A display is needed, and
 * GTK has to be initialised before a widget is made.
 */
#include "core/theme/theme_style_provider.h"

#include "core/theme/app_palette_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_role.h"
#include "core/theme/theme_css.h"
#include "features/auth/presentation/circular_progress_indicator.h"
#include "screen_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

namespace pellora {
namespace {

// The parsing test crosses this list with light and dark, which makes six stylesheets. A palette
// added to the enum has to be added here too, or that test does not parse its CSS.
constexpr AppPalette kPalettes[] = {AppPalette::warm, AppPalette::blue, AppPalette::green};

// GDK keeps channels as doubles from 0 to 1. Rounding brings an 8-bit value back intact: 240 / 255
// * 255 may land just below 240, and truncation would then give 239 and fail the exact comparisons
// below.
Argb toArgb(const GdkRGBA& c) {
  const auto channel = [](double v) { return static_cast<int>(std::lround(v * 255)); };
  return argbFromChannels(channel(c.alpha), channel(c.red), channel(c.green), channel(c.blue));
}

// Reads the value for the widget's current state, so a checked toggle button reports its checked
// colour and a widget in mid-transition the colour of that moment. The property has to be a
// colour; GTK hands out a copy, which is freed here.
Argb colorProperty(GtkWidget* widget, const char* property) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  GdkRGBA* color = nullptr;
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &color, nullptr);
  const Argb argb = toArgb(*color);
  gdk_rgba_free(color);
  return argb;
}

// The start value of -1 matches none of the radii and widths expected below, so a property that
// GTK leaves unset fails the check.
int intProperty(GtkWidget* widget, const char* property) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  int value = -1;
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &value, nullptr);
  return value;
}

// Hands back the same widget, so that creation, classes and add() nest in one expression. A new
// widget is still floating afterwards.
GtkWidget* withClasses(GtkWidget* widget, std::initializer_list<const char*> classes) {
  for (const char* name : classes) {
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
  }
  return widget;
}

// The root box is in no window: computed styles can be read without showing it, but it has no
// frame clock to run a transition.
class ThemeStyleProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    // The button under test must not be hovered.
    pellora::testing::movePointerAway();
  }

  void SetUp() override {
    root_ = withClasses(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), {"pellora"});
    // No container claims the box, so the fixture sinks its floating reference and becomes the
    // owner.
    g_object_ref_sink(root_);
  }
  void TearDown() override {
    // Destroying the box takes its children with it but leaves the reference from SetUp, which is
    // dropped last.
    gtk_widget_destroy(root_);
    g_object_unref(root_);
  }

  // The container takes over the floating reference, so tests do not free what they add; the
  // returned pointer is good until TearDown.
  GtkWidget* add(GtkWidget* widget, GtkWidget* parent = nullptr) {
    gtk_container_add(GTK_CONTAINER(parent ? parent : root_), widget);
    return widget;
  }

  GtkWidget* root_ = nullptr;
};

TEST_F(ThemeStyleProviderTest, CssOfEveryThemeLoadsWithoutErrors) {
  for (const AppPalette palette : kPalettes) {
    for (const Theme& theme : {AppTheme::light(palette), AppTheme::dark(palette)}) {
      SCOPED_TRACE(toString(palette) + (theme.isDark() ? " dark" : " light"));
      GtkCssProvider* provider = gtk_css_provider_new();
      int errors = 0;
      // Connected before the load because the signal fires while the CSS is parsed. The unary plus
      // turns the lambda into a plain function pointer, which G_CALLBACK can cast. GTK counts
      // lines from 0, hence the + 1, and ADD_FAILURE does not stop the test, so one run lists the
      // errors of a whole sheet.
      g_signal_connect(
          provider, "parsing-error",
          G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, GError* error, int* count) {
            ++*count;
            ADD_FAILURE() << "line " << gtk_css_section_get_start_line(section) + 1 << ": "
                          << error->message;
          }),
          &errors);
      const std::string css = themeCss(theme);
      EXPECT_TRUE(gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr));
      EXPECT_EQ(errors, 0);
      g_object_unref(provider);
    }
  }
}

TEST_F(ThemeStyleProviderTest, StandardWidgetsTakeTheThemeFromTheCss) {
  const Theme theme = AppTheme::light(AppPalette::warm);
  const ColorScheme& s = theme.colorScheme;
  ThemeStyleProvider styles(gdk_screen_get_default());
  styles.apply(theme);

  GtkWidget* filled = add(withClasses(gtk_button_new_with_label("Sign out"), {"filled"}));
  EXPECT_EQ(colorProperty(filled, "background-color"), s.primary);
  // Text colour is read from the label inside the button, since that is the widget that draws the
  // text.
  EXPECT_EQ(colorProperty(gtk_bin_get_child(GTK_BIN(filled)), "color"), s.onPrimary);
  EXPECT_EQ(intProperty(filled, "border-radius"), 16);

  GtkWidget* outlined = add(withClasses(gtk_button_new_with_label("Cancel"), {"outlined"}));
  EXPECT_EQ(colorProperty(outlined, "border-top-color"), s.primary);
  EXPECT_EQ(colorProperty(gtk_bin_get_child(GTK_BIN(outlined)), "color"), s.primary);
  EXPECT_EQ(intProperty(outlined, "border-radius"), 16);
  EXPECT_GE(intProperty(outlined, "border-top-width"), 1);

  GtkWidget* icon = add(withClasses(gtk_button_new_with_label("settings"), {"icon-button"}));
  EXPECT_EQ(colorProperty(gtk_bin_get_child(GTK_BIN(icon)), "color"), s.onSurfaceVariant);

  GtkWidget* card = add(withClasses(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), {"card"}));
  EXPECT_EQ(colorProperty(card, "background-color"), theme.card.color);
  // A literal, unlike the neighbouring colours: a change to the warm light card border has to be
  // repeated here.
  EXPECT_EQ(colorProperty(card, "border-left-color"), 0xFFF0DFCFu);
  EXPECT_EQ(intProperty(card, "border-top-width"), 1);
  EXPECT_EQ(intProperty(card, "border-radius"), 20);
  GtkWidget* cardText = add(gtk_label_new("12"), card);
  EXPECT_EQ(colorProperty(cardText, "color"), s.onSurface);

  GtkWidget* dialog = add(withClasses(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), {"dialog"}));
  EXPECT_EQ(colorProperty(dialog, "background-color"), theme.dialog.backgroundColor);
  EXPECT_EQ(intProperty(dialog, "border-radius"), 24);

  GtkWidget* segmented =
      add(withClasses(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), {"segmented"}));
  GtkWidget* first = add(gtk_toggle_button_new_with_label("Light"), segmented);
  GtkWidget* second = add(gtk_toggle_button_new_with_label("Dark"), segmented);
  // Puts the second button in the checked state, which colorProperty then asks for. The first
  // stays unchecked and must be fully transparent, with the four channels at 0.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(second), TRUE);
  EXPECT_EQ(colorProperty(first, "border-top-color"), s.outline);
  EXPECT_EQ(colorProperty(first, "background-color"), 0x00000000u);
  EXPECT_EQ(colorProperty(second, "background-color"), s.secondaryContainer);
  EXPECT_EQ(colorProperty(gtk_bin_get_child(GTK_BIN(second)), "color"), s.onSecondaryContainer);

  GtkWidget* spinner = add(gtk_spinner_new());
  EXPECT_EQ(colorProperty(spinner, "color"), s.primary);
}

// The style values of the theme are what the CSS draws with, not the scheme roles they happen to
// equal: a theme with other values restyles the widgets.
TEST_F(ThemeStyleProviderTest, ProgressIndicatorsAndOutlinedButtonsFollowTheirThemeStyles) {
  Theme theme = AppTheme::light(AppPalette::blue);
  theme.progressIndicator.color = 0xFF123456;
  // This replaces the whole style: a member not named here falls back to its default, not to the
  // value from AppTheme::light.
  theme.outlinedButton = {.foregroundColor = 0xFF204060,
                          .cornerRadius = 9,
                          .borderWidth = 3,
                          .borderColor = 0xFF805020};
  ThemeStyleProvider styles(gdk_screen_get_default());
  styles.apply(theme);

  for (GtkWidget* indicator :
       {add(CircularProgressIndicator::create(18, 2)), add(gtk_spinner_new())}) {
    EXPECT_EQ(colorProperty(indicator, "color"), 0xFF123456u);
  }
  GtkWidget* outlined = add(withClasses(gtk_button_new_with_label("Cancel"), {"outlined"}));
  EXPECT_EQ(colorProperty(gtk_bin_get_child(GTK_BIN(outlined)), "color"), 0xFF204060u);
  EXPECT_EQ(colorProperty(outlined, "border-top-color"), 0xFF805020u);
  EXPECT_EQ(intProperty(outlined, "border-radius"), 9);
  EXPECT_EQ(intProperty(outlined, "border-top-width"), 3);
}

TEST_F(ThemeStyleProviderTest, TextRolesSetSizeWeightAndLetterSpacing) {
  const Theme theme = AppTheme::dark(AppPalette::green);
  ThemeStyleProvider styles(gdk_screen_get_default());
  styles.apply(theme);

  // Reads the spacing at the start of the text, where a new attribute iterator stands, in Pango
  // units. A label without the attribute gives 0.
  const auto letterSpacing = [](GtkWidget* label) {
    int spacing = 0;
    PangoAttrList* attributes = pango_layout_get_attributes(gtk_label_get_layout(GTK_LABEL(label)));
    if (attributes) {
      PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
      if (const PangoAttribute* a = pango_attr_iterator_get(it, PANGO_ATTR_LETTER_SPACING)) {
        spacing = reinterpret_cast<const PangoAttrInt*>(a)->value;
      }
      pango_attr_iterator_destroy(it);
    }
    return spacing;
  };

  // A plain label draws in body-medium; a role replaces it, including the spacing that CSS
  // cannot express in GTK 3.
  const std::optional<TextRole> cases[] = {std::nullopt, TextRole::headlineSmall,
                                           TextRole::headlineLarge, TextRole::titleLarge,
                                           TextRole::labelSmall};
  for (const auto& role : cases) {
    SCOPED_TRACE(role ? cssClassOf(*role) : "plain label");
    GtkWidget* label = add(gtk_label_new("Ready"));
    const TextStyle& expected = textStyleOf(theme.textTheme, role.value_or(TextRole::bodyMedium));
    if (role) {
      // With another role applied first, a class or spacing left behind by it would show up in the
      // checks that follow.
      applyTextRole(GTK_LABEL(label), TextRole::bodySmall, theme.textTheme);  // replaced below
      applyTextRole(GTK_LABEL(label), *role, theme.textTheme);
      // PANGO_SCALE is 1024, so a spacing of 0.5 is expected as 512; the tolerance of 1 allows for
      // rounding to an integer.
      EXPECT_NEAR(letterSpacing(label), expected.letterSpacing * PANGO_SCALE, 1);
    }

    GtkStyleContext* context = gtk_widget_get_style_context(label);
    PangoFontDescription* font = nullptr;
    // The description is a new allocation, freed below. Its size is in Pango units: a 16 pixel
    // font reads 12288, which the division by PANGO_SCALE turns into 12 points.
    gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, "font", &font, nullptr);
    EXPECT_EQ(pango_font_description_get_weight(font), expected.fontWeight);
    // CSS pixels reach Pango as points at GTK's 96 dpi.
    EXPECT_NEAR(pango_font_description_get_size(font) / double(PANGO_SCALE),
                expected.fontSize * 72 / 96, 0.01);
    pango_font_description_free(font);
    EXPECT_EQ(colorProperty(label, "color"), theme.colorScheme.onSurface);
  }
}

// The surface tints lie over the card and the dialog by their elevation, in a Material 3 theme
// only; the board's own themes have none, so their cards and dialogs keep their colours.
TEST_F(ThemeStyleProviderTest, CardsAndDialogsCarryTheirSurfaceTint) {
  ThemeStyleProvider styles(gdk_screen_get_default());
  // Both widgets live through the three apply calls, so the test also shows that existing widgets
  // pick up a new theme.
  GtkWidget* card = add(withClasses(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), {"card"}));
  GtkWidget* dialog = add(withClasses(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), {"dialog"}));
  // Leaves alpha out and allows one step per channel, because the blend is rounded to 8 bits.
  const auto near = [](Argb actual, Argb expected) {
    return std::abs(redOf(actual) - redOf(expected)) <= 1 &&
           std::abs(greenOf(actual) - greenOf(expected)) <= 1 &&
           std::abs(blueOf(actual) - blueOf(expected)) <= 1;
  };

  const Theme plain = AppTheme::light(AppPalette::warm);
  styles.apply(plain);
  EXPECT_EQ(colorProperty(card, "background-color"), plain.card.color);
  EXPECT_EQ(colorProperty(dialog, "background-color"), plain.dialog.backgroundColor);

  Theme tinted = plain;
  // On white, 5 % blue leaves red and green at 255 * 0.95 = 242, or 0xF2, and 11 % red leaves
  // green and blue at 255 * 0.89 = 227, or 0xE3. The tint's own channel stays at 255.
  tinted.card.surfaceTintColor = 0xFF0000FFu;
  tinted.dialog.surfaceTintColor = 0xFFFF0000u;
  styles.apply(tinted);
  // White under 5 % blue at elevation 1, and under 11 % red at the dialog's 6.
  EXPECT_PRED2(near, colorProperty(card, "background-color"), 0xFFF2F2FFu);
  EXPECT_PRED2(near, colorProperty(dialog, "background-color"), 0xFFFFE3E3u);

  // The tint colours stay set, so the return to the exact plain colours comes from this flag
  // alone.
  tinted.useMaterial3 = false;
  styles.apply(tinted);
  EXPECT_EQ(colorProperty(card, "background-color"), plain.card.color);
  EXPECT_EQ(colorProperty(dialog, "background-color"), plain.dialog.backgroundColor);
}

// Each role draws in its own colour from the text theme; a plain label in body-medium's.
TEST_F(ThemeStyleProviderTest, TextRolesTakeTheirColourFromTheTextTheme) {
  Theme theme = AppTheme::dark(AppPalette::blue);
  theme.textTheme.titleMedium.color = 0xFF112233u;
  theme.textTheme.bodyMedium.color = 0xFF445566u;
  ThemeStyleProvider styles(gdk_screen_get_default());
  styles.apply(theme);
  GtkWidget* title = add(gtk_label_new("Appearance"));
  applyTextRole(GTK_LABEL(title), TextRole::titleMedium, theme.textTheme);
  GtkWidget* headline = add(gtk_label_new("Ready"));
  applyTextRole(GTK_LABEL(headline), TextRole::headlineSmall, theme.textTheme);
  GtkWidget* plain = add(gtk_label_new("12"));
  EXPECT_EQ(colorProperty(title, "color"), 0xFF112233u);
  EXPECT_EQ(colorProperty(headline, "color"), theme.textTheme.headlineSmall.color);
  EXPECT_EQ(colorProperty(plain, "color"), 0xFF445566u);
}

// Every line as high as its role says, whatever the font's own spacing: one line, lines of their
// own, and lines wrapped at a width.
TEST_F(ThemeStyleProviderTest, TextRolesSetTheHeightOfEveryLine) {
  const Theme theme = AppTheme::light(AppPalette::blue);
  ThemeStyleProvider styles(gdk_screen_get_default());
  styles.apply(theme);
  // Asks for the natural height without allocating the label. The default width of 1000 pixels
  // leaves the short texts with just their explicit line breaks.
  const auto height = [](GtkWidget* label, int width = -1) {
    gtk_widget_show(label);  // a hidden widget asks for nothing
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_height_for_width(label, width < 0 ? 1000 : width, &minimum, &natural);
    return natural;
  };
  // Lines of a copy of the label's layout wrapped at width, as the label wraps.
  const auto linesAt = [](GtkWidget* label, int width) {
    // The copy keeps the width and wrap mode set for counting away from the layout the label
    // itself uses.
    PangoLayout* layout = pango_layout_copy(gtk_label_get_layout(GTK_LABEL(label)));
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    const int lines = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    return lines;
  };
  for (const TextRole role : allTextRoles) {
    SCOPED_TRACE(cssClassOf(role));
    const double lineHeight = textStyleOf(theme.textTheme, role).lineHeight;
    GtkWidget* single = add(gtk_label_new("Ready"));
    applyTextRole(GTK_LABEL(single), role, theme.textTheme);
    // The height is an int and lineHeight a double, so a role can pass only with a whole-number
    // line height.
    EXPECT_EQ(height(single), lineHeight);

    GtkWidget* three = add(gtk_label_new("Ready\nset\ngo"));
    applyTextRole(GTK_LABEL(three), role, theme.textTheme);
    EXPECT_EQ(height(three), 3 * lineHeight);

    GtkWidget* wrapped = add(gtk_label_new("Ready when you are, and not a moment sooner"));
    applyTextRole(GTK_LABEL(wrapped), role, theme.textTheme);
    gtk_label_set_line_wrap(GTK_LABEL(wrapped), TRUE);
    // Wider than any word, narrower than the text: some three lines in every role.
    const int width = static_cast<int>(7 * textStyleOf(theme.textTheme, role).fontSize);
    // The line count is measured, not fixed, since it depends on the installed font. At font size
    // 16 the width is 7 * 16 = 112 pixels.
    const int lines = linesAt(wrapped, width);
    EXPECT_GE(lines, 2);
    EXPECT_EQ(height(wrapped, width), lines * lineHeight);
  }

  // A button's label takes its size and colour from the button and its metrics from label-large.
  GtkWidget* button = add(withClasses(gtk_button_new_with_label("Sign out"), {"filled"}));
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  applyTextMetrics(GTK_LABEL(label), theme.textTheme.labelLarge);
  EXPECT_EQ(height(label), theme.textTheme.labelLarge.lineHeight);
  EXPECT_EQ(colorProperty(label, "color"), theme.filledButton.foregroundColor);
}

TEST_F(ThemeStyleProviderTest, SwappingTheProviderAnimatesColours) {
  const Theme from = AppTheme::light(AppPalette::warm);
  const Theme to = AppTheme::dark(AppPalette::blue);
  ThemeStyleProvider styles(gdk_screen_get_default());
  styles.apply(from);

  // Transitions advance with a window's frame clock, so this test needs a shown toplevel. It is
  // not below root_, hence the wrapper with its own pellora class and the explicit destroy at the
  // end.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  GtkWidget* wrapper = withClasses(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), {"pellora"});
  GtkWidget* button = withClasses(gtk_button_new_with_label("OK"), {"filled"});
  gtk_container_add(GTK_CONTAINER(wrapper), button);
  gtk_container_add(GTK_CONTAINER(window), wrapper);
  gtk_widget_show_all(window);

  // Runs the main loop for a span of real time, calling each() after every turn. The clock counts
  // microseconds, so 300 ms becomes 300000. The iteration does not block, so the loop can end on
  // time when no event arrives.
  const auto pumpFor = [](std::chrono::milliseconds span, auto&& each) {
    const gint64 end = g_get_monotonic_time() + span.count() * 1000;
    while (g_get_monotonic_time() < end) {
      g_main_context_iteration(nullptr, FALSE);
      each();
      g_usleep(2000);
    }
  };
  // Lets the window appear and its first style settle. The check after it is an ASSERT because
  // sawBlend means nothing unless the button starts at the old colour.
  pumpFor(std::chrono::milliseconds(300), [] {});
  ASSERT_EQ(colorProperty(button, "background-color"), from.filledButton.backgroundColor);

  styles.apply(to);
  bool sawBlend = false;
  // A sample equal to neither end colour counts as a blend. The 600 ms have to outlast the
  // transition, as the final colour is compared exactly afterwards.
  pumpFor(std::chrono::milliseconds(600), [&] {
    const Argb now = colorProperty(button, "background-color");
    if (now != from.filledButton.backgroundColor && now != to.filledButton.backgroundColor) {
      sawBlend = true;
    }
  });
  EXPECT_TRUE(sawBlend) << "the colour jumped instead of blending";
  EXPECT_EQ(colorProperty(button, "background-color"), to.filledButton.backgroundColor);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace pellora
