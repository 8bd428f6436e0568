#include "root/app_locale.h"

#include "view/locale_resolution.h"

namespace pellora {

view::Locale resolveAppLocale(const std::optional<view::Locale>& requested,
                              std::span<const view::Locale> desktopLocales) {
  return view::resolveLocale(requested, AppLocalizations::supportedLocales, desktopLocales);
}

std::shared_ptr<const AppLocalizations> loadAppLocalizations(
    const std::optional<view::Locale>& requested, std::span<const view::Locale> desktopLocales) {
  // Resolution only ever answers a supported locale, so the delegate never sees another.
  return AppLocalizations::delegate.load(resolveAppLocale(requested, desktopLocales));
}

}  // namespace pellora
