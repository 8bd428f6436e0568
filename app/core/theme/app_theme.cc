#include "core/theme/app_theme.h"

#include "core/theme/app_colors.h"
#include "core/theme/generated_color_schemes.h"

namespace pellora {

Theme AppTheme::light(AppPalette palette) {
  return _build(Brightness::light, palette);
}

Theme AppTheme::dark(AppPalette palette) {
  return _build(Brightness::dark, palette);
}

Theme AppTheme::_build(Brightness brightness, AppPalette palette) {
  const detail::PaletteColors& colors = AppColors::_of(palette);
  const bool isDark = brightness == Brightness::dark;

  // The palette's own tertiary is part of its identity (the second swatch); the roles derived
  // from the generated tertiary, such as on-tertiary, stay as generated.
  ColorScheme scheme = generatedColorScheme(colors.seed, isDark);
  scheme.tertiary = colors.tertiary;

  const Argb surface = isDark ? colors.darkSurface : AppColors::lightSurface;
  constexpr Argb cardShadow = 0x1F000000;  // black at 12 %
  constexpr Argb noTint = 0x00000000;

  return Theme{
      .useMaterial3 = true,
      .brightness = brightness,
      .colorScheme = scheme,
      .pageBackground = isDark ? colors.darkBackground : colors.lightBackground,
      .card =
          {
              .color = surface,
              .shadowColor = cardShadow,
              .surfaceTintColor = noTint,
              .elevation = isDark ? 0.0 : 1.0,
              .cornerRadius = 20,
              .borderWidth = 1,
              .borderColor = isDark ? colors.darkOutline : colors.lightOutline,
          },
      .filledButton =
          {
              .backgroundColor = scheme.primary,
              .foregroundColor = scheme.onPrimary,
              .cornerRadius = 16,
          },
      .outlinedButton =
          {
              .foregroundColor = scheme.primary,
              .cornerRadius = 16,
              .borderWidth = 1.5,
              .borderColor = scheme.primary,
          },
      .iconButton = {.foregroundColor = scheme.onSurfaceVariant},
      .progressIndicator = {.color = scheme.primary},
      .dialog =
          {
              .backgroundColor = surface,
              .surfaceTintColor = noTint,
              .elevation = 6,  // the standard dialog's
              .cornerRadius = 24,
          },
      .inkSplash = InkSplash::sparkle,
      .pageTransition = PageTransition::fadeForwards,
      .textTheme = _buildTextTheme(scheme, isDark),
  };
}

// The dark-text and light-text sets of the type scale differ only in colour, and every role
// takes the scheme's on-surface colour here, so isDark changes nothing.
TextTheme AppTheme::_buildTextTheme(const ColorScheme& scheme, [[maybe_unused]] bool isDark) {
  TextTheme text = TextTheme::material2021(scheme.onSurface);
  // Heavier, tighter headings; size, height and colour stay those of the type scale.
  text.headlineLarge.fontWeight = 800;
  text.headlineLarge.letterSpacing = -0.5;
  text.headlineMedium.fontWeight = 700;
  text.headlineMedium.letterSpacing = -0.3;
  text.headlineSmall.fontWeight = 700;
  text.headlineSmall.letterSpacing = -0.2;
  text.titleLarge.fontWeight = 700;
  return text;
}

}  // namespace pellora
