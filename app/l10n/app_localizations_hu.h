/*
 * Declares the Hungarian implementation of the AppLocalizations interface, which
 * lookupAppLocalizations creates for the language code "hu". It overrides every pure virtual
 * function of the base, which is what allows an object to be made at all: a message key added to
 * the base also needs a declaration here and a text in the source file, or the build fails. The
 * class adds no data, so its objects are interchangeable.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace pellora {

// The Hungarian texts.
class AppLocalizationsHu final : public AppLocalizations {
 public:
  std::string appTitle() const override;
  std::string signIn() const override;
  std::string requestNewCode() const override;
  std::string scanQrCodePrompt() const override;
  std::string openAddressPrompt() const override;
  std::string enterCodePrompt() const override;
  std::string codeExpired() const override;
  std::string waitingForApproval() const override;
  // Expects finished text such as "09:05", not a number of seconds.
  std::string codeExpiresIn(std::string remaining) const override;
  std::string errorUnknown() const override;
  std::string errorStorage() const override;
  std::string errorTokenRefresh() const override;
  std::string errorAccessDenied() const override;
  std::string errorDeviceCodeExpired() const override;
  std::string errorNetwork() const override;
  std::string settingsTitle() const override;
  std::string signOut() const override;
  std::string signOutConfirmTitle() const override;
  std::string holdToOpen() const override;
  std::string signOutConfirmMessage() const override;
  std::string cancel() const override;
  std::string preparingColumn() const override;
  std::string readyColumn() const override;
  std::string readyOverlay() const override;
  std::string back() const override;
  std::string colorPalette() const override;
  std::string paletteWarm() const override;
  std::string paletteBlue() const override;
  std::string paletteGreen() const override;
  std::string appearance() const override;
  std::string themeSystem() const override;
  std::string themeLight() const override;
  std::string themeDark() const override;
  std::string announcement() const override;
  std::string announcementSilent() const override;
  std::string announcementChime() const override;
  std::string announcementVoice() const override;
  std::string numberSize() const override;
  std::string numberSizeNormal() const override;
  std::string numberSizeLarge() const override;
  std::string numberSizeExtraLarge() const override;
  std::string connectionLost() const override;
  // Expects the time already formatted; the text is joined on without any check.
  std::string lastUpdate(std::string time) const override;
  // The result is a complete sentence including its full stop.
  std::string orderReadySpeech(std::string number) const override;
  std::string speechLanguage() const override;
};

}  // namespace pellora
