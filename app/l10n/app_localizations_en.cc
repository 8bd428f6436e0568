/*
 * Supplies the English wording behind the AppLocalizations interface. Most functions return a
 * fixed literal, while three build a sentence around a value the caller has already formatted.
 * Nothing is cached or shared: each call returns its own string, so the functions can be called in
 * any order.
 */
#include "l10n/app_localizations_en.h"

namespace pellora {

std::string AppLocalizationsEn::appTitle() const {
  return "Pellora";
}
std::string AppLocalizationsEn::signIn() const {
  return "Sign in";
}
std::string AppLocalizationsEn::requestNewCode() const {
  return "Request a new code";
}
std::string AppLocalizationsEn::scanQrCodePrompt() const {
  return "Scan the QR code with another device to sign in";
}
// Ends in a colon because the address is meant to follow it; enterCodePrompt then continues the
// same sentence.
std::string AppLocalizationsEn::openAddressPrompt() const {
  return "Or open this address:";
}
// Starts in lower case as the second half of the sentence that openAddressPrompt begins, so a
// change to one wording affects the other.
std::string AppLocalizationsEn::enterCodePrompt() const {
  return "and enter this code:";
}
std::string AppLocalizationsEn::codeExpired() const {
  return "The code has expired";
}
std::string AppLocalizationsEn::waitingForApproval() const {
  return "Waiting for approval...";
}
// The value is appended unchanged: "09:05" gives "Code expires in: 09:05".
std::string AppLocalizationsEn::codeExpiresIn(std::string remaining) const {
  return "Code expires in: " + remaining;
}
std::string AppLocalizationsEn::errorUnknown() const {
  return "An unknown error occurred.";
}
std::string AppLocalizationsEn::errorStorage() const {
  return "Failed to store the authentication data.";
}
std::string AppLocalizationsEn::errorTokenRefresh() const {
  return "Your session has expired. Please sign in again.";
}
std::string AppLocalizationsEn::errorAccessDenied() const {
  return "The sign-in request was denied.";
}
// Worded as an error with advice, unlike codeExpired, which only states the fact.
std::string AppLocalizationsEn::errorDeviceCodeExpired() const {
  return "The login code expired, please request a new one.";
}
std::string AppLocalizationsEn::errorNetwork() const {
  return "Network error. Please check your internet connection.";
}
std::string AppLocalizationsEn::settingsTitle() const {
  return "Settings";
}
std::string AppLocalizationsEn::signOut() const {
  return "Sign out";
}
std::string AppLocalizationsEn::holdToOpen() const {
  return "Hold to open";
}
// The question mark sets this title apart from the plain signOut label.
std::string AppLocalizationsEn::signOutConfirmTitle() const {
  return "Sign out?";
}
std::string AppLocalizationsEn::signOutConfirmMessage() const {
  return "Are you sure you want to sign out?";
}
std::string AppLocalizationsEn::cancel() const {
  return "Cancel";
}
std::string AppLocalizationsEn::preparingColumn() const {
  return "Preparing";
}
std::string AppLocalizationsEn::readyColumn() const {
  return "Ready";
}
// Differs from readyColumn by the exclamation mark, so the two texts are kept as separate
// messages.
std::string AppLocalizationsEn::readyOverlay() const {
  return "Ready!";
}
std::string AppLocalizationsEn::back() const {
  return "Back";
}
std::string AppLocalizationsEn::colorPalette() const {
  return "Color palette";
}
std::string AppLocalizationsEn::paletteWarm() const {
  return "Warm";
}
std::string AppLocalizationsEn::paletteBlue() const {
  return "Blue";
}
std::string AppLocalizationsEn::paletteGreen() const {
  return "Green";
}
std::string AppLocalizationsEn::appearance() const {
  return "Appearance";
}
std::string AppLocalizationsEn::themeSystem() const {
  return "System";
}
std::string AppLocalizationsEn::themeLight() const {
  return "Light";
}
std::string AppLocalizationsEn::announcement() const {
  return "Announcement";
}
std::string AppLocalizationsEn::announcementSilent() const {
  return "Silent";
}
std::string AppLocalizationsEn::announcementChime() const {
  return "Chime";
}
std::string AppLocalizationsEn::announcementVoice() const {
  return "Voice";
}
std::string AppLocalizationsEn::numberSize() const {
  return "Number size";
}
std::string AppLocalizationsEn::numberSizeNormal() const {
  return "Normal";
}
std::string AppLocalizationsEn::numberSizeLarge() const {
  return "Large";
}
std::string AppLocalizationsEn::numberSizeExtraLarge() const {
  return "Extra large";
}
std::string AppLocalizationsEn::connectionLost() const {
  return "Connection lost. Reconnecting...";
}
// Adds no formatting of its own: "14:02" gives "Last update: 14:02", and an empty time would leave
// the label with nothing after it.
std::string AppLocalizationsEn::lastUpdate(std::string time) const {
  return "Last update: " + time;
}
// A whole sentence with its full stop, since it is spoken and not shown: "42" gives "Order 42 is
// ready."
std::string AppLocalizationsEn::orderReadySpeech(std::string number) const {
  return "Order " + number + " is ready.";
}
// Has to name the language orderReadySpeech is written in, or the sentence would be read with the
// wrong pronunciation.
std::string AppLocalizationsEn::speechLanguage() const {
  return "en";
}
std::string AppLocalizationsEn::themeDark() const {
  return "Dark";
}

}  // namespace pellora
