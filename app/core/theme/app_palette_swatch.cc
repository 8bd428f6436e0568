/*
 * Reads both swatch colours from the palette's own table, so swatches and themes cannot drift
 * apart.
 */
#include "core/theme/app_palette_swatch.h"

#include "core/theme/app_colors.h"

namespace pellora {

Argb swatchPrimary(AppPalette palette) {
  return AppColors::_of(palette).seed;
}

Argb swatchTertiary(AppPalette palette) {
  return AppColors::_of(palette).tertiary;
}

}  // namespace pellora
