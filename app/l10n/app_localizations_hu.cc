/*
 * Supplies the Hungarian wording behind the AppLocalizations interface, function for function like
 * the English class. The literals hold accented letters, and GTK expects UTF-8, so the file has to
 * stay in that encoding. Three functions append or insert a value the caller has already
 * formatted; the others return fixed text.
 */
#include "l10n/app_localizations_hu.h"

namespace pellora {

std::string AppLocalizationsHu::appTitle() const {
  return "Pellora";
}
std::string AppLocalizationsHu::signIn() const {
  return "Bejelentkezés";
}
std::string AppLocalizationsHu::requestNewCode() const {
  return "Új kód kérése";
}
std::string AppLocalizationsHu::scanQrCodePrompt() const {
  return "Olvasd be a QR-kódot egy másik eszközzel a bejelentkezéshez";
}
// Leads into the address after the colon; enterCodePrompt carries the sentence on.
std::string AppLocalizationsHu::openAddressPrompt() const {
  return "Vagy nyisd meg ezt a címet:";
}
// The lower-case start is deliberate grammar: "és" (and) joins this to the sentence begun by
// openAddressPrompt.
std::string AppLocalizationsHu::enterCodePrompt() const {
  return "és add meg ezt a kódot:";
}
std::string AppLocalizationsHu::codeExpired() const {
  return "A kód lejárt";
}
std::string AppLocalizationsHu::waitingForApproval() const {
  return "Várakozás a jóváhagyásra...";
}
// Literally "validity of the code", so the value reads as time left: "09:05" gives "A kód
// érvényessége: 09:05".
std::string AppLocalizationsHu::codeExpiresIn(std::string remaining) const {
  return "A kód érvényessége: " + remaining;
}
std::string AppLocalizationsHu::errorUnknown() const {
  return "Ismeretlen hiba történt.";
}
std::string AppLocalizationsHu::errorStorage() const {
  return "Hiba a hitelesítési adatok tárolása során.";
}
std::string AppLocalizationsHu::errorTokenRefresh() const {
  return "A munkamenet lejárt. Kérjük, jelentkezzen be újra.";
}
std::string AppLocalizationsHu::errorAccessDenied() const {
  return "A bejelentkezést elutasították.";
}
std::string AppLocalizationsHu::errorDeviceCodeExpired() const {
  return "A bejelentkezési kód lejárt, kérj újat.";
}
std::string AppLocalizationsHu::errorNetwork() const {
  return "Hálózati hiba. Kérjük, ellenőrizze az internetkapcsolatot.";
}
std::string AppLocalizationsHu::settingsTitle() const {
  return "Beállítások";
}
std::string AppLocalizationsHu::signOut() const {
  return "Kijelentkezés";
}
// Says only "hold down"; unlike the English text it does not mention opening.
std::string AppLocalizationsHu::holdToOpen() const {
  return "Tartsa lenyomva";
}
std::string AppLocalizationsHu::signOutConfirmTitle() const {
  return "Kijelentkezés?";
}
std::string AppLocalizationsHu::signOutConfirmMessage() const {
  return "Biztosan ki szeretnél jelentkezni?";
}
std::string AppLocalizationsHu::cancel() const {
  return "Mégse";
}
std::string AppLocalizationsHu::preparingColumn() const {
  return "Készül";
}
// Means "can be collected" and not just "ready"; readyOverlay and orderReadySpeech use the same
// word, so a new wording should change all three together.
std::string AppLocalizationsHu::readyColumn() const {
  return "Átvehető";
}
std::string AppLocalizationsHu::readyOverlay() const {
  return "Átvehető!";
}
std::string AppLocalizationsHu::back() const {
  return "Vissza";
}
std::string AppLocalizationsHu::colorPalette() const {
  return "Színpaletta";
}
std::string AppLocalizationsHu::paletteWarm() const {
  return "Meleg";
}
std::string AppLocalizationsHu::paletteBlue() const {
  return "Kék";
}
std::string AppLocalizationsHu::paletteGreen() const {
  return "Zöld";
}
std::string AppLocalizationsHu::appearance() const {
  return "Megjelenés";
}
std::string AppLocalizationsHu::themeSystem() const {
  return "Rendszer";
}
std::string AppLocalizationsHu::themeLight() const {
  return "Világos";
}
std::string AppLocalizationsHu::announcement() const {
  return "Bejelentés";
}
std::string AppLocalizationsHu::announcementSilent() const {
  return "Néma";
}
std::string AppLocalizationsHu::announcementChime() const {
  return "Hangjelzés";
}
// Names the spoken announcement, as opposed to announcementChime, whose text means a sound signal.
std::string AppLocalizationsHu::announcementVoice() const {
  return "Bemondás";
}
std::string AppLocalizationsHu::numberSize() const {
  return "Számok mérete";
}
std::string AppLocalizationsHu::numberSizeNormal() const {
  return "Normál";
}
std::string AppLocalizationsHu::numberSizeLarge() const {
  return "Nagy";
}
std::string AppLocalizationsHu::numberSizeExtraLarge() const {
  return "Extra nagy";
}
std::string AppLocalizationsHu::connectionLost() const {
  return "Megszakadt a kapcsolat. Újracsatlakozás...";
}
// The time goes after the colon as it stands: "14:02" gives "Utolsó frissítés: 14:02".
std::string AppLocalizationsHu::lastUpdate(std::string time) const {
  return "Utolsó frissítés: " + time;
}
// "42" gives "Átvehető rendelés: 42." With the number after a colon, no Hungarian article (a or
// az) has to agree with how the number is pronounced.
std::string AppLocalizationsHu::orderReadySpeech(std::string number) const {
  return "Átvehető rendelés: " + number + ".";
}
// Goes with the Hungarian sentence of orderReadySpeech; the two have to change together.
std::string AppLocalizationsHu::speechLanguage() const {
  return "hu";
}
std::string AppLocalizationsHu::themeDark() const {
  return "Sötét";
}

}  // namespace pellora
