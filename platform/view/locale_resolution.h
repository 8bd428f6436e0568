#pragma once

#include "view/locale.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pellora::view {

// Picks the supported locale for the user's preferred locales, most preferred first. For each
// preferred locale in turn: an exact match, then the same language and script, then the same
// language and country, then the first supported locale of the same language. When no preferred
// locale matches at all (or none is given), the first supported locale.
// Throws std::invalid_argument when `supported` is empty.
Locale resolveLocale(std::span<const Locale> preferred, std::span<const Locale> supported);

// The requested locale when there is one, else the desktop's preferred locales, resolved as above.
Locale resolveLocale(const std::optional<Locale>& requested, std::span<const Locale> supported,
                     std::span<const Locale> desktopLocales);

// The desktop's preferred locales from names such as g_get_language_names() gives
// ("hu_HU.UTF-8", "hu_HU", "hu", "C"): encodings and modifiers stripped, "C" and "POSIX" and
// unreadable names skipped, each locale once, in the given order.
std::vector<Locale> localesFromLanguageNames(std::span<const std::string_view> names);

// The desktop's preferred locales, read from g_get_language_names().
std::vector<Locale> desktopPreferredLocales();

}  // namespace pellora::view
