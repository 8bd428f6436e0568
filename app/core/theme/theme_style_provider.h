#pragma once

#include "core/theme/theme.h"

#include <gtk/gtk.h>

namespace pellora {

// Holds the CSS provider of the current theme on a screen. A theme change loads the new CSS
// into a fresh provider and swaps it for the old one in one step: regenerating CSS on every
// frame of the change would cost far more than letting the CSS transitions animate.
class ThemeStyleProvider {
 public:
  explicit ThemeStyleProvider(GdkScreen* screen);
  ThemeStyleProvider(const ThemeStyleProvider&) = delete;
  ThemeStyleProvider& operator=(const ThemeStyleProvider&) = delete;
  ~ThemeStyleProvider();

  // Styles the screen with theme; nothing happens when theme is the one applied last.
  void apply(const Theme& theme);

 private:
  GdkScreen* screen_;
  GtkCssProvider* provider_ = nullptr;
  Theme applied_{};
};

}  // namespace pellora
