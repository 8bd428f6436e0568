/*
 * Fills the type scale with fixed metrics and a single colour for all roles. AppTheme calls it
 * with the on-surface colour and then adjusts the weight and spacing of some headings.
 */
#include "core/theme/text_theme.h"

namespace pellora {

TextTheme TextTheme::material2021(Argb color) {
  // The arguments are size, line height, weight and letter spacing, so style(24, 32, 400, 0) is 24
  // pixel text in 32 pixel lines. Swapping the first two would still compile.
  const auto style = [color](double size, double lineHeight, int weight, double letterSpacing) {
    return TextStyle{size, lineHeight, weight, letterSpacing, color};
  };
  return TextTheme{
      .displayLarge = style(57, 64, 400, -0.25),
      .displayMedium = style(45, 52, 400, 0),
      .displaySmall = style(36, 44, 400, 0),
      .headlineLarge = style(32, 40, 400, 0),
      .headlineMedium = style(28, 36, 400, 0),
      .headlineSmall = style(24, 32, 400, 0),
      .titleLarge = style(22, 28, 400, 0),
      .titleMedium = style(16, 24, 500, 0.15),
      .titleSmall = style(14, 20, 500, 0.1),
      .bodyLarge = style(16, 24, 400, 0.5),
      .bodyMedium = style(14, 20, 400, 0.25),
      .bodySmall = style(12, 16, 400, 0.4),
      .labelLarge = style(14, 20, 500, 0.1),
      .labelMedium = style(12, 16, 500, 0.5),
      .labelSmall = style(11, 16, 500, 0.5),
  };
}

}  // namespace pellora
