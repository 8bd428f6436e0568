/*
 * Checks the English and Hungarian texts and the delegate that picks between them. A table of
 * pointers to member functions lets one loop call the same accessor on both language objects and
 * compare what comes back. Texts with a parameter, language matching, loading, the fallback to
 * English and the error for an unsupported locale are covered by separate tests, mostly as tables
 * of input and expected result. The tests change nothing they share, so their order does not
 * matter.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_hu.h"
#include "l10n/remaining_time.h"
#include "view/locale_resolution.h"
#include "view/localization_error.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace pellora {
namespace {

using view::Locale;

// The pointer is taken on the base class, and calling through it reaches the text of whichever
// language object it is applied to. The name labels failures and singles out appTitle.
struct MessageKey {
  const char* name;
  std::string (AppLocalizations::*text)() const;
};

// Every key without parameters; codeExpiresIn and lastUpdate are checked on their own.
const MessageKey kMessageKeys[] = {
    {"appTitle", &AppLocalizations::appTitle},
    {"signIn", &AppLocalizations::signIn},
    {"requestNewCode", &AppLocalizations::requestNewCode},
    {"scanQrCodePrompt", &AppLocalizations::scanQrCodePrompt},
    {"openAddressPrompt", &AppLocalizations::openAddressPrompt},
    {"enterCodePrompt", &AppLocalizations::enterCodePrompt},
    {"codeExpired", &AppLocalizations::codeExpired},
    {"waitingForApproval", &AppLocalizations::waitingForApproval},
    {"errorUnknown", &AppLocalizations::errorUnknown},
    {"errorStorage", &AppLocalizations::errorStorage},
    {"errorTokenRefresh", &AppLocalizations::errorTokenRefresh},
    {"errorAccessDenied", &AppLocalizations::errorAccessDenied},
    {"errorDeviceCodeExpired", &AppLocalizations::errorDeviceCodeExpired},
    {"errorNetwork", &AppLocalizations::errorNetwork},
    {"settingsTitle", &AppLocalizations::settingsTitle},
    {"signOut", &AppLocalizations::signOut},
    {"signOutConfirmTitle", &AppLocalizations::signOutConfirmTitle},
    {"holdToOpen", &AppLocalizations::holdToOpen},
    {"signOutConfirmMessage", &AppLocalizations::signOutConfirmMessage},
    {"cancel", &AppLocalizations::cancel},
    {"preparingColumn", &AppLocalizations::preparingColumn},
    {"readyColumn", &AppLocalizations::readyColumn},
    {"readyOverlay", &AppLocalizations::readyOverlay},
    {"back", &AppLocalizations::back},
    {"colorPalette", &AppLocalizations::colorPalette},
    {"paletteWarm", &AppLocalizations::paletteWarm},
    {"paletteBlue", &AppLocalizations::paletteBlue},
    {"paletteGreen", &AppLocalizations::paletteGreen},
    {"appearance", &AppLocalizations::appearance},
    {"themeSystem", &AppLocalizations::themeSystem},
    {"themeLight", &AppLocalizations::themeLight},
    {"themeDark", &AppLocalizations::themeDark},
    {"announcement", &AppLocalizations::announcement},
    {"announcementSilent", &AppLocalizations::announcementSilent},
    {"announcementChime", &AppLocalizations::announcementChime},
    {"announcementVoice", &AppLocalizations::announcementVoice},
    {"numberSize", &AppLocalizations::numberSize},
    {"numberSizeNormal", &AppLocalizations::numberSizeNormal},
    {"numberSizeLarge", &AppLocalizations::numberSizeLarge},
    {"numberSizeExtraLarge", &AppLocalizations::numberSizeExtraLarge},
    {"connectionLost", &AppLocalizations::connectionLost},
};

// The empty check has to come first, because front() and back() are undefined on an empty string.
// Only ASCII white space counts, whatever the C locale, so a no-break space at either end would
// pass.
bool isTrimmed(const std::string& text) {
  return !text.empty() && !g_ascii_isspace(text.front()) && !g_ascii_isspace(text.back());
}

// Each map goes from a text to the first key that returned it, which is what lets a later key with
// the same text be reported together with the earlier one.
TEST(AppLocalizationsTest, EveryKeyHasItsOwnTextInBothLanguages) {
  const AppLocalizationsEn en;
  const AppLocalizationsHu hu;
  std::map<std::string, const char*> seenEn;
  std::map<std::string, const char*> seenHu;
  for (const auto& key : kMessageKeys) {
    SCOPED_TRACE(key.name);
    const std::string english = (en.*key.text)();
    const std::string hungarian = (hu.*key.text)();
    for (const std::string& text : {english, hungarian}) {
      EXPECT_TRUE(isTrimmed(text)) << '"' << text << '"';
      // With an explicit length GLib also rejects a zero byte inside the text, which a check up to
      // the terminator would miss.
      EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
      EXPECT_EQ(text.find("\u2026"), std::string::npos) << "three full stops, not an ellipsis";
    }
    // Only the program's name is the same in both languages.
    if (std::string(key.name) == "appTitle") {
      EXPECT_EQ(english, hungarian);
    } else {
      EXPECT_NE(english, hungarian);
    }
    // A key that returns another key's text is a copy-paste slip.
    const auto [en_it, en_new] = seenEn.emplace(english, key.name);
    // emplace leaves an existing entry alone, so on a clash the iterator points at the earlier key
    // and the message names it, while the trace names the current one.
    EXPECT_TRUE(en_new) << "same English text as " << en_it->second;
    const auto [hu_it, hu_new] = seenHu.emplace(hungarian, key.name);
    EXPECT_TRUE(hu_new) << "same Hungarian text as " << hu_it->second;
  }
  // A Hungarian entry left with an English text of any key.
  for (const auto& [text, name] : seenHu) {
    // The check inside the loop above compares a key with itself across languages. This one
    // compares across keys too: a Hungarian "cancel" that read like the English "back" would pass
    // there and fail here.
    if (std::string(name) == "appTitle") continue;
    const auto english = seenEn.find(text);
    // english->second is valid although end() is the expected result: the message is evaluated
    // only when the expectation fails, and then the text was found.
    EXPECT_EQ(english, seenEn.end()) << name << " reads the English text of " << english->second;
  }
}

// The accessor takes text that is already formatted: 65 seconds are one full minute and 5 seconds,
// so "01:05" goes in and comes out behind the label.
TEST(AppLocalizationsTest, CodeExpiresInAppendsTheRemainingTime) {
  const std::string remaining = formatRemainingTime(std::chrono::seconds(65));
  EXPECT_EQ(AppLocalizationsEn().codeExpiresIn(remaining), "Code expires in: 01:05");
  EXPECT_EQ(AppLocalizationsHu().codeExpiresIn(remaining), "A kód érvényessége: 01:05");
}

TEST(AppLocalizationsTest, LastUpdateAppendsTheTime) {
  EXPECT_EQ(AppLocalizationsEn().lastUpdate("14:02"), "Last update: 14:02");
  EXPECT_EQ(AppLocalizationsHu().lastUpdate("14:02"), "Utolsó frissítés: 14:02");
}

// Language alone decides. Hungarian in Romania is supported, while German in Hungary is not,
// although its country code is HU.
TEST(AppLocalizationsDelegateTest, SupportsEnglishAndHungarianWhateverTheCountryOrScript) {
  const struct {
    Locale locale;
    bool supported;
  } cases[] = {
      {Locale("en"), true},
      {Locale("hu"), true},
      {Locale("hu", "HU"), true},
      {Locale("hu", "RO"), true},
      {Locale("en", "GB"), true},
      {Locale::fromSubtags("hu", "Latn"), true},
      {Locale::fromSubtags("en", "Latn", "US"), true},
      {Locale("de"), false},
      {Locale("de", "HU"), false},
      {Locale("he"), false},
      {Locale("iw"), false},  // reads as Hebrew
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppLocalizations::delegate.isSupported(c.locale), c.supported) << c.locale;
  }
}

// The concrete class is checked rather than a sample text; dynamic_cast gives null for any other
// class. The returned pointers are kept in variables so that the objects outlive the casts.
TEST(AppLocalizationsDelegateTest, LoadsTheTextsOfTheLanguage) {
  const auto english = AppLocalizations::delegate.load(Locale("en", "GB"));
  EXPECT_NE(dynamic_cast<const AppLocalizationsEn*>(english.get()), nullptr);
  const auto hungarian = AppLocalizations::delegate.load(Locale("hu", "HU"));
  EXPECT_NE(dynamic_cast<const AppLocalizationsHu*>(hungarian.get()), nullptr);
}

TEST(AppLocalizationsDelegateTest, EverySupportedLocaleLoadsAndEnglishIsTheFallback) {
  for (const Locale& locale : AppLocalizations::supportedLocales) {
    EXPECT_TRUE(AppLocalizations::delegate.isSupported(locale)) << locale;
    EXPECT_NE(AppLocalizations::delegate.load(locale), nullptr) << locale;
  }
  // A single named object is enough for the user's list: the span below covers exactly this one
  // element and does not copy it.
  const Locale german("de", "DE");
  const Locale resolved =
      view::resolveLocale(std::span<const Locale>(&german, 1), AppLocalizations::supportedLocales);
  // German matches nothing in the supported list, and the answer is plain "en", without the
  // country that was asked for.
  EXPECT_EQ(resolved, Locale("en"));
}

TEST(AppLocalizationsDelegateTest, NeverReloads) {
  // Answers true to shouldReload itself, so the last expectation shows that the delegate being
  // asked decides, not the one passed in.
  struct OtherDelegate : view::LocalizationsDelegate<AppLocalizations> {
    bool isSupported(const Locale&) const override { return true; }
    std::shared_ptr<const AppLocalizations> load(const Locale&) const override { return nullptr; }
    bool shouldReload(const LocalizationsDelegate&) const override { return true; }
  };
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(AppLocalizations::delegate));
  // A separate instance of the same class, between the identical object above and the foreign
  // class below.
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(detail::AppLocalizationsDelegate()));
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(OtherDelegate()));
}

// The text column is what the message should contain, which can differ from the code passed in:
// "iw" is reported as "he".
TEST(LookupAppLocalizationsTest, UnsupportedLocaleNamesTheLocaleInTheError) {
  const struct {
    Locale locale;
    std::string text;
  } cases[] = {
      {Locale("de"), "de"},
      {Locale("de", "AT"), "de_AT"},
      {Locale("iw"), "he"},
  };
  for (const auto& c : cases) {
    try {
      // The result is dropped because the call is expected to throw. Reaching the next line is a
      // failure, and an exception of another type escapes the catch and fails the test as well.
      lookupAppLocalizations(c.locale);
      ADD_FAILURE() << "no error for " << c.locale;
    } catch (const view::LocalizationError& error) {
      const std::string expectedStart =
          "AppLocalizations.delegate failed to load unsupported locale \"" + c.text + "\". ";
      const std::string message = error.what();
      // substr stops at the end of a shorter message, so that case compares unequal instead of
      // throwing. The closing quote in the expected start keeps "de_AT" from passing for "de".
      EXPECT_EQ(message.substr(0, expectedStart.size()), expectedStart);
      EXPECT_GT(message.size(), expectedStart.size()) << "the explanation follows the locale";
    }
  }
}

}  // namespace
}  // namespace pellora
