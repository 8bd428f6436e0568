/*
 * Chooses the text class for a locale by its language code alone. The delegate answers whether a
 * language is supported and loads through lookupAppLocalizations, which creates the object.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_hu.h"
#include "view/localization_error.h"

namespace pellora {

const detail::AppLocalizationsDelegate AppLocalizations::delegate{};

// A new language has to be added here, in isSupported and in lookupAppLocalizations; otherwise
// resolution could pick a locale that load rejects.
const std::vector<view::Locale> AppLocalizations::supportedLocales{view::Locale("en"),
                                                                   view::Locale("hu")};

bool detail::AppLocalizationsDelegate::isSupported(const view::Locale& locale) const {
  // Locale has already replaced deprecated codes, so "iw" arrives here as "he".
  const std::string& language = locale.languageCode();
  return language == "en" || language == "hu";
}

std::shared_ptr<const AppLocalizations> detail::AppLocalizationsDelegate::load(
    const view::Locale& locale) const {
  // The unique_ptr converts to a shared_ptr, and each load gives a new object.
  return lookupAppLocalizations(locale);
}

bool detail::AppLocalizationsDelegate::shouldReload(
    const view::LocalizationsDelegate<AppLocalizations>& /*old*/) const {
  return false;
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const view::Locale& locale) {
  const std::string& language = locale.languageCode();
  if (language == "en") return std::make_unique<AppLocalizationsEn>();
  if (language == "hu") return std::make_unique<AppLocalizationsHu>();
  // Reached for a language such as "de" when the caller skipped isSupported or locale resolution.
  throw view::LocalizationError(
      "AppLocalizations.delegate failed to load unsupported locale \"" + locale.toString() +
      "\". This is likely an issue with the localizations generation tool; please file a report "
      "with a reproducible sample.");
}

}  // namespace pellora
