#pragma once

#include "l10n/app_localizations.h"
#include "view/locale.h"
#include "view/localization_scope.h"

#include <memory>
#include <optional>
#include <span>

namespace pellora {

// Where the root view provides the texts: a widget below it finds them with
// appLocalizationsScope.of(widget).
inline const view::LocalizationScope<AppLocalizations> appLocalizationsScope;

// The supported locale for the requested one, or for the desktop's languages (most preferred
// first) when none is requested.
view::Locale resolveAppLocale(const std::optional<view::Locale>& requested,
                              std::span<const view::Locale> desktopLocales);

// The texts of resolveAppLocale's answer, loaded through AppLocalizations::delegate.
//
// Only our own texts follow a stored language. GTK's built-in texts (the entries' context menu,
// for one) come from the process locale, which the host sets up from the desktop: switching it
// here would mean changing the process environment under GTK.
std::shared_ptr<const AppLocalizations> loadAppLocalizations(
    const std::optional<view::Locale>& requested, std::span<const view::Locale> desktopLocales);

}  // namespace pellora
