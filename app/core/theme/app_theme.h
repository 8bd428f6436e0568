#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/color_scheme.h"
#include "core/theme/text_theme.h"
#include "core/theme/theme.h"

namespace pellora {

// The board's two themes for a palette. Pure: the same palette always gives an equal theme, so
// the root view may build both on every rebuild.
class AppTheme {
 public:
  static Theme light(AppPalette palette);
  static Theme dark(AppPalette palette);

 private:
  static Theme _build(Brightness brightness, AppPalette palette);
  static TextTheme _buildTextTheme(const ColorScheme& scheme, bool isDark);
};

}  // namespace pellora
