/*
 * Checks how the program's locale is chosen from the user's preferences and the supported list,
 * and how those preferences are read from the desktop. The first tests call resolveLocale with a
 * ready list or with an optional requested locale and the desktop's list. The last two cover the
 * step before that: turning GLib's language names into such a list.
 */
#include "view/locale_resolution.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::view {
namespace {

// Goes through Locale::parse, so the tables can use POSIX names. A name that is no locale makes
// value() throw, which fails the test instead of shortening the list.
std::vector<Locale> locales(std::initializer_list<std::string_view> names) {
  std::vector<Locale> result;
  for (auto name : names) result.push_back(Locale::parse(name).value());
  return result;
}

struct ResolutionCase {
  std::vector<Locale> preferred;
  Locale expected;
};

TEST(LocaleResolutionTest, EnglishAndHungarian) {
  // The order matters: the first entry is also the fallback.
  const auto supported = locales({"en", "hu"});
  const ResolutionCase cases[] = {
      {locales({"hu_HU"}), Locale("hu")},
      {locales({"en_GB"}), Locale("en")},
      {locales({"hu"}), Locale("hu")},
      {locales({"de"}), Locale("en")},        // nothing matches: the first supported
      {locales({"iw"}), Locale("en")},        // reads as Hebrew, which is not supported
      {locales({"de", "hu"}), Locale("hu")},  // a later preference that matches wins
      {locales({"hu", "en"}), Locale("hu")},
      {locales({"en_US", "hu_HU"}), Locale("en")},
      {{}, Locale("en")},
  };
  for (const auto& c : cases) {
    std::string preferred;
    for (const auto& l : c.preferred) preferred += l.toString() + " ";
    EXPECT_EQ(resolveLocale(c.preferred, supported), c.expected) << "[" << preferred << "]";
  }
}

TEST(LocaleResolutionTest, CloserMatchesWinOverLanguageOnly) {
  // Plain languages stand before their closer variants, so taking the first entry of the same
  // language would fail: pt_BR must get past pt, and zh_HK past both zh and zh_Hant. French has no
  // plain entry, which leaves fr_CA for fr_FR.
  const auto supported = locales({"en", "pt", "pt_BR", "zh", "zh_Hant", "zh_Hant_HK", "fr_CA"});
  const ResolutionCase cases[] = {
      {locales({"pt_BR"}), Locale("pt", "BR")},
      {locales({"pt_PT"}), Locale("pt")},
      {locales({"zh_Hant_TW"}), Locale::fromSubtags("zh", "Hant")},
      {locales({"zh_Hant_HK"}), Locale::fromSubtags("zh", "Hant", "HK")},
      {locales({"zh_HK"}), Locale::fromSubtags("zh", "Hant", "HK")},  // language and country
      {locales({"zh_Hans_CN"}), Locale("zh")},
      {locales({"fr_FR"}), Locale("fr", "CA")},  // the first of the same language
      {locales({"de_DE", "fr"}), Locale("fr", "CA")},
  };
  for (const auto& c : cases) {
    // front() needs a non-empty list, which holds for each case above; a case without preferences
    // has to be printed as in the test before.
    EXPECT_EQ(resolveLocale(c.preferred, supported), c.expected) << c.preferred.front();
  }
}

TEST(LocaleResolutionTest, RequestedLocaleTakesPrecedenceOverTheDesktop) {
  const auto supported = locales({"en", "hu"});
  const auto englishDesktop = locales({"en_US", "en"});
  EXPECT_EQ(resolveLocale(Locale("hu"), supported, englishDesktop), Locale("hu"));
  // Without a request the desktop's list decides, and with that empty too, the first supported
  // locale.
  EXPECT_EQ(resolveLocale(std::nullopt, supported, englishDesktop), Locale("en"));
  EXPECT_EQ(resolveLocale(std::nullopt, supported, locales({"hu_HU", "hu"})), Locale("hu"));
  EXPECT_EQ(resolveLocale(std::nullopt, supported, {}), Locale("en"));
}

TEST(LocaleResolutionTest, NeedsASupportedLocale) {
  // With nothing supported there is no fallback to return, so the call throws.
  EXPECT_THROW(resolveLocale(locales({"en"}), {}), std::invalid_argument);
}

TEST(DesktopLanguagesTest, ReadsGLibStyleLanguageNames) {
  // The order of the names is kept and repeats collapse: hu_HU.UTF-8 and hu_HU both read as hu_HU,
  // which is listed once. The modifier @euro is dropped, but @latin becomes a script, so
  // sr_RS@latin and sr_RS stay two entries. C and POSIX name no language and add nothing.
  const struct {
    std::vector<std::string_view> names;
    std::vector<Locale> expected;
  } cases[] = {
      {{"hu_HU.UTF-8", "hu_HU", "hu.UTF-8", "hu", "C"}, locales({"hu_HU", "hu"})},
      {{"en_GB.utf8", "en_GB", "en.utf8", "en", "hu_HU", "hu", "C"},
       locales({"en_GB", "en", "hu_HU", "hu"})},
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE.UTF-8", "de_DE", "de@euro", "de", "C"},
       locales({"de_DE", "de"})},
      {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"},
       locales({"sr_Latn_RS", "sr_RS", "sr_Latn", "sr"})},
      {{"C.UTF-8", "C"}, {}},
      {{"POSIX", "C"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::string names;
    for (auto name : c.names) names += std::string(name) + " ";
    EXPECT_EQ(localesFromLanguageNames(c.names), c.expected) << "[" << names << "]";
  }
}

TEST(DesktopLanguagesTest, FollowsTheLanguageEnvironment) {
  // GLib reads LANGUAGE first and recomputes its list when the value changes. Each test case runs
  // in its own process, so the change stays here.
  ASSERT_EQ(setenv("LANGUAGE", "hu_HU:en_GB", 1), 0);
  // Each name is followed by its plain language before the next one starts, so hu comes ahead of
  // en_GB.
  EXPECT_EQ(desktopPreferredLocales(), locales({"hu_HU", "hu", "en_GB", "en"}));
}

}  // namespace
}  // namespace pellora::view
