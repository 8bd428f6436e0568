#pragma once

#include "core/theme/theme.h"
#include "view/style_sheet.h"

#include <gtk/gtk.h>

namespace pellora {

// Holds the style sheet of the current theme on a screen. A theme change loads the new CSS into
// a fresh sheet and swaps it for the old one in one step: regenerating CSS on every frame of the
// change would cost far more than letting the CSS transitions animate.
class ThemeStyleProvider {
 public:
  // The theme's sheet.
  static constexpr guint priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION;
  // The screens' own rules (view::installStyleSheet): above the theme's sheet, whose `.pellora
  // label` colour they must beat whatever their selectors.
  static constexpr guint screenRulesPriority = priority + 1;

  explicit ThemeStyleProvider(GdkScreen* screen);

  // Styles the screen with theme; nothing happens when theme is the one applied last.
  void apply(const Theme& theme);

 private:
  view::StyleSheet sheet_;
  bool applied_ = false;
  Theme theme_{};
};

}  // namespace pellora
