/*
 * Computes the theme from the stored mode, the palette and the desktop's brightness, and applies
 * it at construction and after a change to any of them.
 */
#include "root/app_theme_binding.h"

#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "core/theme/app_theme.h"

#include <utility>

namespace pellora {

Theme selectTheme(ThemeMode mode, AppPalette palette, bool desktopIsDark) {
  // The desktop counts only in system mode: light on a dark desktop stays light.
  const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && desktopIsDark);
  return dark ? AppTheme::dark(palette) : AppTheme::light(palette);
}

// themeNow already runs in the initialiser list and reads container_ and colorScheme_, so both
// must stay declared before current_.
AppThemeBinding::AppThemeBinding(std::shared_ptr<providers::ProviderContainer> container,
                                 std::shared_ptr<view::SystemColorScheme> colorScheme,
                                 GdkScreen* screen)
    : container_(std::move(container)),
      colorScheme_(std::move(colorScheme)),
      styles_(screen),
      current_(std::make_shared<CurrentTheme>(themeNow())) {
  styles_.apply(current_->value());
  // The listeners ignore the values they receive; apply reads all three inputs again. They capture
  // this, so the object must not move.
  themeModeSubscription_ = container_->listen(
      themeModeProvider, [this](const ThemeMode&, const ThemeMode&) { apply(); });
  paletteSubscription_ = container_->listen(
      paletteProvider, [this](const AppPalette&, const AppPalette&) { apply(); });
  desktopSubscription_ = colorScheme_->changes().listen([this](bool) { apply(); });
}

Theme AppThemeBinding::themeNow() const {
  return selectTheme(container_->read(themeModeProvider), container_->read(paletteProvider),
                     colorScheme_->isDark());
}

void AppThemeBinding::apply() {
  const Theme theme = themeNow();
  // The style sheet first: custom widgets that follow CurrentTheme then start their blends in
  // the same frame as the CSS transitions.
  styles_.apply(theme);
  current_->set(theme);
}

}  // namespace pellora
