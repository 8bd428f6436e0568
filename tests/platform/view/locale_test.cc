/*
 * Checks the locale value type: reading it from text, building it from subtags, comparing it and
 * writing it back. Parsing reports unusable text with an empty optional, while building a locale
 * without a language throws. Most expectations go through the text form or equality, so the tests
 * for those two also support the others.
 */
#include "view/locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace pellora::view {
namespace {

struct ParseCase {
  std::string name;
  std::optional<std::string> text;  // none when the name is no locale
};

TEST(LocaleTest, ParsesPosixNamesAndLanguageTags) {
  // The parts are brought to one form: language in lower case, script capitalised, country in
  // upper case or digits, as in es-419. Encodings and the variant valencia are dropped, while
  // @latin and @cyrillic turn into scripts. A name whose first part is no language, such as 12_AB
  // or _HU, gives none.
  const ParseCase cases[] = {
      {"hu_HU.UTF-8", "hu_HU"},   {"hu", "hu"},
      {"en-GB", "en_GB"},         {"en_GB.UTF-8@euro", "en_GB"},
      {"de_DE@euro", "de_DE"},    {"sr_RS@latin", "sr_Latn_RS"},
      {"sr@cyrillic", "sr_Cyrl"}, {"zh-Hant-TW", "zh_Hant_TW"},
      {"zh-hans", "zh_Hans"},     {"EN_us", "en_US"},
      {"es-419", "es_419"},       {"ca-ES-valencia", "ca_ES"},
      {"fil_PH", "fil_PH"},       {"iw_IL", "he_IL"},
      {"de_DD", "de_DE"},         {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},  {"POSIX", std::nullopt},
      {"", std::nullopt},         {"x-private", std::nullopt},
      {"12_AB", std::nullopt},    {"_HU", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto locale = Locale::parse(c.name);
    // Comparing optionals covers both directions: a name wrongly accepted fails just like one
    // wrongly refused or misread.
    EXPECT_EQ(locale ? std::optional(locale->toString()) : std::nullopt, c.text) << c.name;
  }
}

TEST(LocaleTest, SubtagsAreKeptApart) {
  const auto locale = Locale::parse("sr-Latn-RS").value();
  EXPECT_EQ(locale.languageCode(), "sr");
  EXPECT_EQ(locale.scriptCode(), "Latn");
  EXPECT_EQ(locale.countryCode(), "RS");

  const Locale plain("en");
  // A missing subtag is nullopt, not an empty string.
  EXPECT_EQ(plain.scriptCode(), std::nullopt);
  EXPECT_EQ(plain.countryCode(), std::nullopt);
}

TEST(LocaleTest, DeprecatedCodesReadAsTheirCurrentOnes) {
  // Language and country are replaced separately: mo_MD becomes ro_MD with its country kept, and
  // my_BU becomes my_MM with its language kept. The last case shows that fromSubtags does the same
  // as the constructor.
  const struct {
    Locale deprecated;
    Locale current;
  } cases[] = {
      {Locale("iw"), Locale("he")},
      {Locale("in", "ID"), Locale("id", "ID")},
      {Locale("ji"), Locale("yi")},
      {Locale("jw"), Locale("jv")},
      {Locale("mo", "MD"), Locale("ro", "MD")},
      {Locale("my", "BU"), Locale("my", "MM")},
      {Locale("de", "DD"), Locale("de", "DE")},
      {Locale("fr", "FX"), Locale("fr", "FR")},
      {Locale("pt", "TP"), Locale("pt", "TL")},
      {Locale("ar", "YD"), Locale("ar", "YE")},
      {Locale::fromSubtags("fr", std::nullopt, "ZR"), Locale("fr", "CD")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.deprecated, c.current) << c.current;
  }
  // Current codes that look alike stay as they are.
  EXPECT_EQ(Locale("he").languageCode(), "he");
  EXPECT_EQ(Locale("id").languageCode(), "id");
}

TEST(LocaleTest, EqualityComparesEverySubtag) {
  // The second argument of fromSubtags is the script, unlike the constructor's, which is the
  // country.
  EXPECT_EQ(Locale("hu", "HU"), Locale::fromSubtags("hu", std::nullopt, "HU"));
  EXPECT_NE(Locale("hu", "HU"), Locale("hu"));
  EXPECT_NE(Locale::fromSubtags("sr", "Latn"), Locale("sr"));
  EXPECT_NE(Locale("en"), Locale("hu"));
  // An empty country is no country.
  EXPECT_EQ(Locale("en", ""), Locale("en"));
}

TEST(LocaleTest, TextFormJoinsSubtagsWithUnderscores) {
  EXPECT_EQ(Locale("en").toString(), "en");
  EXPECT_EQ(Locale("hu", "HU").toString(), "hu_HU");
  EXPECT_EQ(Locale::fromSubtags("sr", "Latn", "RS").toString(), "sr_Latn_RS");
  // A missing country leaves no trailing underscore.
  EXPECT_EQ(Locale::fromSubtags("zh", "Hans").toString(), "zh_Hans");
}

TEST(LocaleTest, LanguageIsRequired) {
  // Unlike Locale::parse, which answers an empty name with nullopt, the constructor treats it as
  // an error of its caller.
  EXPECT_THROW(Locale(""), std::invalid_argument);
}

}  // namespace
}  // namespace pellora::view
