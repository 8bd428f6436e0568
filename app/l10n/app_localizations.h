#pragma once

#include "view/locale.h"
#include "view/localizations_delegate.h"

#include <memory>
#include <string>
#include <vector>

namespace pellora {

class AppLocalizations;

namespace detail {

// Loads the texts of the program for the root view. Stateless; the one instance is
// AppLocalizations::delegate.
class AppLocalizationsDelegate final : public view::LocalizationsDelegate<AppLocalizations> {
 public:
  // The language alone decides: any country or script of English or Hungarian is supported.
  bool isSupported(const view::Locale& locale) const override;
  std::shared_ptr<const AppLocalizations> load(const view::Locale& locale) const override;
  // The texts are compiled in and never change while the program runs.
  bool shouldReload(const view::LocalizationsDelegate<AppLocalizations>& old) const override;
};

}  // namespace detail

// Every text that the screens show, one function per message key.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  static const detail::AppLocalizationsDelegate delegate;
  // In the order handed to locale resolution, so English stands in for unsupported languages.
  static const std::vector<view::Locale> supportedLocales;

  virtual std::string appTitle() const = 0;
  virtual std::string signIn() const = 0;
  virtual std::string requestNewCode() const = 0;
  virtual std::string scanQrCodePrompt() const = 0;
  virtual std::string openAddressPrompt() const = 0;
  virtual std::string enterCodePrompt() const = 0;
  virtual std::string codeExpired() const = 0;
  virtual std::string waitingForApproval() const = 0;
  // The countdown line; `remaining` as formatRemainingTime gives it.
  virtual std::string codeExpiresIn(std::string remaining) const = 0;
  virtual std::string errorUnknown() const = 0;
  virtual std::string errorStorage() const = 0;
  virtual std::string errorTokenRefresh() const = 0;
  virtual std::string errorAccessDenied() const = 0;
  virtual std::string errorDeviceCodeExpired() const = 0;
  virtual std::string errorNetwork() const = 0;
  virtual std::string settingsTitle() const = 0;
  virtual std::string signOut() const = 0;
  virtual std::string signOutConfirmTitle() const = 0;
  // Under a staff button in kiosk mode after a tap: the button works only when held.
  virtual std::string holdToOpen() const = 0;
  virtual std::string signOutConfirmMessage() const = 0;
  virtual std::string cancel() const = 0;
  virtual std::string preparingColumn() const = 0;
  virtual std::string readyColumn() const = 0;
  virtual std::string readyOverlay() const = 0;
  virtual std::string back() const = 0;
  virtual std::string colorPalette() const = 0;
  virtual std::string paletteWarm() const = 0;
  virtual std::string paletteBlue() const = 0;
  virtual std::string paletteGreen() const = 0;
  virtual std::string appearance() const = 0;
  virtual std::string themeSystem() const = 0;
  virtual std::string themeLight() const = 0;
  virtual std::string themeDark() const = 0;
  virtual std::string announcement() const = 0;
  virtual std::string announcementSilent() const = 0;
  virtual std::string announcementChime() const = 0;
  virtual std::string announcementVoice() const = 0;
  virtual std::string numberSize() const = 0;
  virtual std::string numberSizeNormal() const = 0;
  virtual std::string numberSizeLarge() const = 0;
  virtual std::string numberSizeExtraLarge() const = 0;
  // The board's notice while the feed is down.
  virtual std::string connectionLost() const = 0;
  // `time` is the local time of the last live moment, "14:02".
  virtual std::string lastUpdate(std::string time) const = 0;
  // Spoken after the chime when a number becomes ready; `number` as the board shows it.
  virtual std::string orderReadySpeech(std::string number) const = 0;
  // The language code the speech service speaks these texts in.
  virtual std::string speechLanguage() const = 0;
};

// A new object with the texts of the locale's language. Throws view::LocalizationError for a
// language other than English or Hungarian.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const view::Locale& locale);

}  // namespace pellora
