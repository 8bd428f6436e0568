#include "core/theme/theme_style_provider.h"

#include "core/theme/theme_css.h"

#include <string>

namespace pellora {

ThemeStyleProvider::ThemeStyleProvider(GdkScreen* screen) : sheet_(screen, priority) {}

void ThemeStyleProvider::apply(const Theme& theme) {
  if (applied_ && theme == theme_) return;
  std::string error;
  if (!sheet_.swap(themeCss(theme), &error)) {
    // Generated from a fixed template: a failure here is a bug in themeCss, not a user error.
    g_critical("theme CSS: %s", error.c_str());
    return;
  }
  applied_ = true;
  theme_ = theme;
}

}  // namespace pellora
