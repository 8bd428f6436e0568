/*
 * Pins down the theme as a function of palette and brightness: the generated colour schemes, the
 * page, card, dialog and button values, and the text theme. Expected values come partly from
 * literals and partly from the generated scheme with the few intended replacements applied, so
 * comparing whole structs also catches an unintended change elsewhere. No display is needed, since
 * the tests only compare values.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_palette_swatch.h"
#include "core/theme/app_palette_text.h"
#include "core/theme/generated_color_schemes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace pellora {
namespace {

constexpr AppPalette kPalettes[] = {AppPalette::warm, AppPalette::blue, AppPalette::green};

// Weights the stored channel values directly, without undoing their gamma, and scales the sum to 0
// for black and 1 for white; enough to tell a light surface from a dark one.
double luminance(Argb c) {
  return (0.2126 * redOf(c) + 0.7152 * greenOf(c) + 0.0722 * blueOf(c)) / 255;
}

TEST(GeneratedColorSchemes, CoverEveryPaletteSeedInBothBrightnesses) {
  for (const AppPalette palette : kPalettes) {
    SCOPED_TRACE(toString(palette));
    const Argb seed = AppColors::_of(palette).seed;
    ASSERT_NO_THROW(generatedColorScheme(seed, false));
    ASSERT_NO_THROW(generatedColorScheme(seed, true));
    // Catches a table whose light and dark entries were swapped or mislabelled.
    EXPECT_GT(luminance(generatedColorScheme(seed, false).surface), 0.8);
    EXPECT_LT(luminance(generatedColorScheme(seed, true).surface), 0.2);
  }
  // A seed missing from the table has to throw instead of falling back to some other scheme.
  EXPECT_THROW(generatedColorScheme(0xFF123456, false), std::out_of_range);
}

TEST(AppTheme, SchemeIsTheGeneratedOneWithOnlyTertiaryReplaced) {
  for (const AppPalette palette : kPalettes) {
    for (const bool isDark : {false, true}) {
      SCOPED_TRACE(toString(palette) + (isDark ? " dark" : " light"));
      const Theme theme = isDark ? AppTheme::dark(palette) : AppTheme::light(palette);
      // The lookup throws for a colour that is no seed, so this also requires swatchPrimary() to
      // be a key of the generated table.
      const ColorScheme& generated = generatedColorScheme(swatchPrimary(palette), isDark);

      EXPECT_EQ(theme.colorScheme.tertiary, swatchTertiary(palette));
      // Without this, the check above would pass even if nothing had been replaced.
      EXPECT_NE(generated.tertiary, swatchTertiary(palette));
      EXPECT_EQ(theme.colorScheme.onTertiary, generated.onTertiary);
      ColorScheme expected = generated;
      expected.tertiary = swatchTertiary(palette);
      EXPECT_EQ(theme.colorScheme, expected);
      EXPECT_EQ(theme.brightness, isDark ? Brightness::dark : Brightness::light);
    }
  }
}

TEST(AppTheme, WarmLightPicksTheLightColumn) {
  const Theme theme = AppTheme::light(AppPalette::warm);
  // The seed is written out as a literal, so this expectation does not depend on the swatch
  // functions.
  EXPECT_EQ(theme.colorScheme.primary, generatedColorScheme(0xFFE8541E, false).primary);
  EXPECT_EQ(theme.colorScheme.tertiary, 0xFFFFB238u);
  EXPECT_EQ(theme.pageBackground, 0xFFFFF8F2u);
  EXPECT_EQ(theme.card.color, 0xFFFFFFFFu);
  EXPECT_EQ(theme.card.borderColor, 0xFFF0DFCFu);
  EXPECT_EQ(theme.card.elevation, 1);
  EXPECT_EQ(theme.dialog.backgroundColor, 0xFFFFFFFFu);
}

TEST(AppTheme, GreenDarkPicksTheDarkColumn) {
  const Theme theme = AppTheme::dark(AppPalette::green);
  EXPECT_EQ(theme.pageBackground, 0xFF0A1712u);
  EXPECT_EQ(theme.card.color, 0xFF12211Au);
  EXPECT_EQ(theme.dialog.backgroundColor, 0xFF12211Au);
  EXPECT_EQ(theme.card.borderColor, 0xFF223A2Eu);
  EXPECT_EQ(theme.card.elevation, 0);
}

TEST(AppTheme, ComponentsTakeTheirColoursFromTheScheme) {
  for (const AppPalette palette : kPalettes) {
    for (const Theme& theme : {AppTheme::light(palette), AppTheme::dark(palette)}) {
      SCOPED_TRACE(toString(palette) + (theme.isDark() ? " dark" : " light"));
      const ColorScheme& s = theme.colorScheme;
      // Compares the whole struct: a field not named here takes its default, so a style that sets
      // anything more fails.
      EXPECT_EQ(theme.filledButton, (FilledButtonStyle{.backgroundColor = s.primary,
                                                       .foregroundColor = s.onPrimary,
                                                       .cornerRadius = 16}));
      EXPECT_EQ(theme.outlinedButton, (OutlinedButtonStyle{.foregroundColor = s.primary,
                                                           .cornerRadius = 16,
                                                           .borderWidth = 1.5,
                                                           .borderColor = s.primary}));
      EXPECT_EQ(theme.iconButton.foregroundColor, s.onSurfaceVariant);
      EXPECT_EQ(theme.progressIndicator.color, s.primary);
      // Black at alpha 0x1F, 31 of 255 or about 12 %. The two tints below are judged by alpha
      // alone, since at alpha 0 their colour cannot show.
      EXPECT_EQ(theme.card.shadowColor, 0x1F000000u);
      EXPECT_EQ(alphaOf(theme.card.surfaceTintColor), 0);
      EXPECT_EQ(alphaOf(theme.dialog.surfaceTintColor), 0);
      EXPECT_EQ(theme.card.cornerRadius, 20);
      EXPECT_EQ(theme.card.borderWidth, 1);
      EXPECT_EQ(theme.dialog.cornerRadius, 24);
      EXPECT_TRUE(theme.useMaterial3);
    }
  }
}

TEST(AppTheme, TextThemeIsTheTypeScaleInOnSurfaceWithFourHeavierHeadings) {
  struct Replaced {
    TextStyle TextTheme::*role;
    int weight;
    double letterSpacing;
  };
  const Replaced replaced[] = {
      {&TextTheme::headlineLarge, 800, -0.5},
      {&TextTheme::headlineMedium, 700, -0.3},
      {&TextTheme::headlineSmall, 700, -0.2},
      {&TextTheme::titleLarge, 700, 0},  // the type scale's own spacing
  };
  for (const Theme& theme : {AppTheme::light(AppPalette::blue), AppTheme::dark(AppPalette::warm)}) {
    const TextTheme scale = TextTheme::material2021(theme.colorScheme.onSurface);
    // Starts from the untouched scale and replaces weight and spacing in four roles, so the
    // comparison also requires sizes, colours and the remaining roles to stay as they were.
    TextTheme expected = scale;
    for (const auto& r : replaced) {
      (expected.*r.role).fontWeight = r.weight;
      (expected.*r.role).letterSpacing = r.letterSpacing;
    }
    EXPECT_EQ(theme.textTheme, expected);
  }

  // Anchors of the 2021 scale that the board's headings and body text depend on.
  const TextTheme text = AppTheme::light(AppPalette::green).textTheme;
  // The colour is taken from the result itself and so matches by construction; the loop above
  // covers colours. 700 and -0.2 are replaced values, while the other three styles keep the
  // scale's own.
  EXPECT_EQ(text.headlineSmall, (TextStyle{24, 32, 700, -0.2, text.headlineSmall.color}));
  EXPECT_EQ(text.bodyMedium, (TextStyle{14, 20, 400, 0.25, text.bodyMedium.color}));
  EXPECT_EQ(text.labelLarge, (TextStyle{14, 20, 500, 0.1, text.labelLarge.color}));
  EXPECT_EQ(text.displayLarge, (TextStyle{57, 64, 400, -0.25, text.displayLarge.color}));
}

TEST(AppTheme, IsAValueOfPaletteAndBrightness) {
  for (const AppPalette palette : kPalettes) {
    // Two separate calls must compare equal, so the result may not depend on earlier calls or on
    // object identity.
    EXPECT_EQ(AppTheme::light(palette), AppTheme::light(palette));
    EXPECT_EQ(AppTheme::dark(palette), AppTheme::dark(palette));
    EXPECT_NE(AppTheme::light(palette), AppTheme::dark(palette));
  }
  EXPECT_NE(AppTheme::light(AppPalette::warm), AppTheme::light(AppPalette::blue));
  EXPECT_NE(AppTheme::dark(AppPalette::blue), AppTheme::dark(AppPalette::green));
}

TEST(AppPalette, TextFormIsTheTypeNameAndTheValueName) {
  const std::pair<AppPalette, const char*> cases[] = {
      {AppPalette::warm, "AppPalette.warm"},
      {AppPalette::blue, "AppPalette.blue"},
      {AppPalette::green, "AppPalette.green"},
  };
  for (const auto& [palette, text] : cases) {
    EXPECT_EQ(toString(palette), text);
    // The stream operator is a second way to the same text and has to agree with toString().
    std::ostringstream out;
    out << palette;
    EXPECT_EQ(out.str(), text);
  }
}

}  // namespace
}  // namespace pellora
