#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/argb.h"

namespace pellora {

// The colours of one palette.
struct _PaletteColors {
  Argb seed;             // seed of the generated scheme; first swatch colour
  Argb tertiary;         // replaces the generated tertiary; second swatch colour
  Argb lightBackground;  // page background, light theme
  Argb lightOutline;     // card border, light theme
  Argb darkBackground;   // page background, dark theme
  Argb darkSurface;      // card and dialog colour, dark theme
  Argb darkOutline;      // card border, dark theme

  bool operator==(const _PaletteColors&) const = default;
};

class AppColors {
 public:
  // Card and dialog colour of the light theme, the same for every palette.
  static constexpr Argb lightSurface = 0xFFFFFFFF;

  static const _PaletteColors& _of(AppPalette palette);
};

}  // namespace pellora
