#pragma once

#include "async/stream.h"
#include "core/settings/theme_mode.h"
#include "core/theme/app_palette.h"
#include "core/theme/current_theme.h"
#include "core/theme/theme.h"
#include "core/theme/theme_style_provider.h"
#include "providers/provider_container.h"
#include "view/system_color_scheme.h"

#include <gtk/gtk.h>

#include <memory>

namespace pellora {

// The theme for a mode and palette; "system" takes the desktop's brightness.
Theme selectTheme(ThemeMode mode, AppPalette palette, bool desktopIsDark);

// Keeps the look of the program in step with the theme mode, the palette and, in the "system"
// mode, the desktop's light/dark preference: every change swaps the theme's style sheet once
// (its CSS transitions blend the standard widgets over 200 ms) and publishes the theme to the
// custom-drawn widgets through CurrentTheme.
class AppThemeBinding {
 public:
  AppThemeBinding(std::shared_ptr<providers::ProviderContainer> container,
                  std::shared_ptr<view::SystemColorScheme> colorScheme, GdkScreen* screen);
  AppThemeBinding(const AppThemeBinding&) = delete;
  AppThemeBinding& operator=(const AppThemeBinding&) = delete;

  const std::shared_ptr<CurrentTheme>& current() const { return current_; }

 private:
  Theme themeNow() const;
  void apply();

  std::shared_ptr<providers::ProviderContainer> container_;
  std::shared_ptr<view::SystemColorScheme> colorScheme_;
  ThemeStyleProvider styles_;
  std::shared_ptr<CurrentTheme> current_;
  // Last, so they close before anything they call into goes.
  providers::ProviderSubscription themeModeSubscription_;
  providers::ProviderSubscription paletteSubscription_;
  async::StreamSubscription desktopSubscription_;
};

}  // namespace pellora
