#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/argb.h"

namespace pellora {

namespace detail {

// The colours of one palette.
struct PaletteColors {
  Argb seed;             // seed of the generated scheme; first swatch colour
  Argb tertiary;         // replaces the generated tertiary; second swatch colour
  Argb lightBackground;  // page background, light theme
  Argb lightOutline;     // card border, light theme
  Argb darkBackground;   // page background, dark theme
  Argb darkSurface;      // card and dialog colour, dark theme
  Argb darkOutline;      // card border, dark theme

  bool operator==(const PaletteColors&) const = default;
};

}  // namespace detail

class AppColors {
 public:
  // Card and dialog colour of the light theme, the same for every palette.
  static constexpr Argb lightSurface = 0xFFFFFFFF;

  static const detail::PaletteColors& _of(AppPalette palette);
};

}  // namespace pellora
