#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace pellora::view {

// A language with an optional script and country. Deprecated language and country codes are
// replaced by their current ones on construction, so "iw" and "he" are the same locale.
class Locale {
 public:
  // Throws std::invalid_argument when `languageCode` is empty.
  explicit Locale(std::string_view languageCode,
                  std::optional<std::string> countryCode = std::nullopt);
  static Locale fromSubtags(std::string_view languageCode,
                            std::optional<std::string> scriptCode = std::nullopt,
                            std::optional<std::string> countryCode = std::nullopt);

  // Reads a POSIX name ("hu_HU.UTF-8", "sr_RS@latin") or a BCP-47 tag ("en-GB", "zh-Hant-TW").
  // Case is normalised ("hu", "Latn", "HU"); encodings and modifiers other than a script are
  // dropped. None for "C", "POSIX" and names that do not start with a language.
  static std::optional<Locale> parse(std::string_view name);

  const std::string& languageCode() const { return languageCode_; }
  const std::optional<std::string>& scriptCode() const { return scriptCode_; }
  const std::optional<std::string>& countryCode() const { return countryCode_; }

  // "en", "hu_HU", "sr_Latn_RS".
  std::string toString() const;

  friend bool operator==(const Locale&, const Locale&) = default;

 private:
  Locale(std::string languageCode, std::optional<std::string> scriptCode,
         std::optional<std::string> countryCode);

  std::string languageCode_;
  std::optional<std::string> scriptCode_;
  std::optional<std::string> countryCode_;
};

std::ostream& operator<<(std::ostream& out, const Locale& locale);

// The current code for a deprecated one ("iw" -> "he", "mo" -> "ro"); other codes unchanged.
std::string replaceDeprecatedLanguageCode(std::string_view languageCode);
// The current code for a deprecated region ("BU" -> "MM", "ZR" -> "CD"); other codes unchanged.
std::string replaceDeprecatedCountryCode(std::string_view countryCode);

}  // namespace pellora::view
