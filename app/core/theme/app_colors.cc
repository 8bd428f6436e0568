/*
 * Keeps the fixed colours of each palette and returns them by enumerator. AppTheme looks up the
 * generated scheme by the seed given here, so a changed seed also needs a matching entry in the
 * generated table, or building the theme throws.
 */
#include "core/theme/app_colors.h"

namespace pellora {
namespace {

constexpr detail::PaletteColors warmColors{
    .seed = 0xFFE8541E,
    .tertiary = 0xFFFFB238,
    .lightBackground = 0xFFFFF8F2,
    .lightOutline = 0xFFF0DFCF,
    .darkBackground = 0xFF1B120B,
    .darkSurface = 0xFF241811,
    .darkOutline = 0xFF3A2A1E,
};

constexpr detail::PaletteColors blueColors{
    .seed = 0xFF2454D6,
    .tertiary = 0xFF22C7B8,
    .lightBackground = 0xFFF4F6FB,
    .lightOutline = 0xFFDBE1EC,
    .darkBackground = 0xFF0E1420,
    .darkSurface = 0xFF182030,
    .darkOutline = 0xFF29334A,
};

constexpr detail::PaletteColors greenColors{
    .seed = 0xFF0E9D72,
    .tertiary = 0xFFFFC94D,
    .lightBackground = 0xFFF2FAF6,
    .lightOutline = 0xFFD7ECE1,
    .darkBackground = 0xFF0A1712,
    .darkSurface = 0xFF12211A,
    .darkOutline = 0xFF223A2E,
};

}  // namespace

// The result refers to a constant that lives as long as the program, so callers may hold on to the
// reference.
const detail::PaletteColors& AppColors::_of(AppPalette palette) {
  switch (palette) {
    case AppPalette::warm:
      return warmColors;
    case AppPalette::blue:
      return blueColors;
    case AppPalette::green:
      return greenColors;
  }
  return blueColors;  // unreachable for a valid enumerator; blue is the default palette
}

}  // namespace pellora
