/*
 * Turns locale names into Locale values that can be compared. Parsing cuts a name into subtags,
 * normalises their case and hands them to the private constructor. The public constructor and
 * fromSubtags end there too, so deprecated codes are replaced and empty optional parts dropped
 * whichever way a value is made. The lookup tables are constant, and the functions share no other
 * state.
 */
#include "view/locale.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pellora::view {
namespace {

// Both views point at string literals, so a view copied out of a table stays valid for the whole
// run.
struct Replacement {
  std::string_view deprecated;
  std::string_view current;
};

// Deprecated subtags with a preferred value in the IANA language subtag registry.
constexpr std::array kDeprecatedLanguageCodes{
    Replacement{"in", "id"},  // Indonesian
    Replacement{"iw", "he"},  // Hebrew
    Replacement{"ji", "yi"},  // Yiddish
    Replacement{"jw", "jv"},  // Javanese
    Replacement{"mo", "ro"},  // Moldavian
};

constexpr std::array kDeprecatedCountryCodes{
    Replacement{"BU", "MM"},  // Burma
    Replacement{"DD", "DE"},  // German Democratic Republic
    Replacement{"FX", "FR"},  // Metropolitan France
    Replacement{"TP", "TL"},  // East Timor
    Replacement{"YD", "YE"},  // Democratic Yemen
    Replacement{"ZR", "CD"},  // Zaire
};

// glibc names scripts with modifiers ("sr_RS@latin"); the rest ("@euro") carry no language.
constexpr std::array kScriptModifiers{
    Replacement{"latin", "Latn"},
    Replacement{"cyrillic", "Cyrl"},
    Replacement{"devanagari", "Deva"},
};

// Compares byte for byte: "iw" is found, "IW" is not. Callers bring the code into the table's case
// first.
template <std::size_t N>
std::optional<std::string_view> lookUp(const std::array<Replacement, N>& table,
                                       std::string_view code) {
  for (const auto& entry : table) {
    if (entry.deprecated == code) return entry.current;
  }
  return std::nullopt;
}

template <std::size_t N>
std::string replace(const std::array<Replacement, N>& table, std::string_view code) {
  // A code without an entry falls back to itself; the copy frees the result from the storage
  // behind code.
  return std::string(lookUp(table, code).value_or(code));
}

// Turns "" into no code, so a Locale given an empty country equals one given none and toString
// adds no bare underscore.
std::optional<std::string> nonEmpty(std::optional<std::string> code) {
  if (code && code->empty()) return std::nullopt;
  return code;
}

// ASCII only: locale names never carry other letters, and the C library's character functions
// follow the process locale (a Turkish locale upper-cases "i" differently).
bool isLetters(std::string_view text) {
  // True for empty text as well, so parse checks the size first.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool isDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char lowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lowerLetter(c);
  return result;
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperLetter(c);
  return result;
}

// Lowers everything before raising the first letter: "HANT" becomes "hant", then "Hant".
std::string titleCase(std::string_view text) {
  std::string result = lower(text);
  if (!result.empty()) result[0] = upperLetter(result[0]);
  return result;
}

// Returns at least one part, even for empty text, so front() on the result is valid. Neighbouring
// separators give empty parts: "en__GB" yields "en", "" and "GB". The parts are views into the
// caller's text and must not outlive it.
std::vector<std::string_view> splitSubtags(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto end = text.find_first_of("_-");
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

Locale::Locale(std::string_view languageCode, std::optional<std::string> countryCode)
    : Locale(std::string(languageCode), std::nullopt, std::move(countryCode)) {}

Locale Locale::fromSubtags(std::string_view languageCode, std::optional<std::string> scriptCode,
                           std::optional<std::string> countryCode) {
  return Locale(std::string(languageCode), std::move(scriptCode), std::move(countryCode));
}

// Case is kept as given here; only parse normalises it, and the replacement tables match only
// their own case.
Locale::Locale(std::string languageCode, std::optional<std::string> scriptCode,
               std::optional<std::string> countryCode)
    : languageCode_(replaceDeprecatedLanguageCode(languageCode)),
      scriptCode_(nonEmpty(std::move(scriptCode))),
      countryCode_(nonEmpty(std::move(countryCode))) {
  // No table entry maps to an empty code, so checking after the replacement is the same as
  // checking the argument.
  if (languageCode_.empty()) throw std::invalid_argument("Locale needs a language code");
  if (countryCode_) countryCode_ = replaceDeprecatedCountryCode(*countryCode_);
}

std::optional<Locale> Locale::parse(std::string_view name) {
  std::string_view modifier;
  // The modifier goes first, so that a dot inside it is not taken for the start of the encoding.
  if (const auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));  // the encoding
  // Compared after the cuts, so "C.UTF-8" is turned away too.
  if (name == "C" || name == "POSIX") return std::nullopt;

  const auto subtags = splitSubtags(name);
  const std::string_view language = subtags.front();
  // Also rejects an empty name or one that starts with a separator, so the constructor called
  // below cannot throw for a missing language.
  if (language.size() < 2 || language.size() > 8 || !isLetters(language)) {
    return std::nullopt;
  }
  std::optional<std::string> script;
  std::optional<std::string> country;
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    const std::string_view subtag = subtags[i];
    // A script counts only before the country. In "zh-Hant-TW", "Hant" lands here and "TW" in the
    // next branch; a four-letter subtag after the country ends the loop.
    if (!script && !country && subtag.size() == 4 && isLetters(subtag)) {
      script = titleCase(subtag);
    } else if (!country && ((subtag.size() == 2 && isLetters(subtag)) ||
                            (subtag.size() == 3 && isDigits(subtag)))) {
      // Digits pass through unchanged, so "es-419" keeps "419" as its country.
      country = upper(subtag);
    } else {
      break;  // variants and extensions do not take part in matching
    }
  }
  // A script subtag in the name wins over the modifier.
  if (!script && !modifier.empty()) {
    // The lowered modifier is a temporary, but the view found points into the table and outlives
    // it.
    if (const auto fromModifier = lookUp(kScriptModifiers, lower(modifier))) {
      script = std::string(*fromModifier);
    }
  }
  // Lowering comes before the constructor's table lookup, so "IW_il" ends up as "he_IL".
  return Locale(lower(language), std::move(script), std::move(country));
}

std::string Locale::toString() const {
  std::string text = languageCode_;
  if (scriptCode_) text += "_" + *scriptCode_;
  if (countryCode_) text += "_" + *countryCode_;
  return text;
}

std::ostream& operator<<(std::ostream& out, const Locale& locale) {
  return out << locale.toString();
}

std::string replaceDeprecatedLanguageCode(std::string_view languageCode) {
  return replace(kDeprecatedLanguageCodes, languageCode);
}

std::string replaceDeprecatedCountryCode(std::string_view countryCode) {
  return replace(kDeprecatedCountryCodes, countryCode);
}

}  // namespace pellora::view
