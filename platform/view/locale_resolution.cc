/*
 * Chooses the supported locale that best fits what the user prefers. Names from GLib are parsed
 * into a list without duplicates, and each entry is tried against the supported list with ever
 * looser comparisons until one hits. The order of preference outranks closeness: a loose match for
 * the first wish beats an exact match for the second.
 */
#include "view/locale_resolution.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>

namespace pellora::view {
namespace {

// The pointer leads into the caller's storage behind supported; among several matches the earliest
// wins.
template <typename Matches>
const Locale* findSupported(std::span<const Locale> supported, Matches matches) {
  const auto found = std::find_if(supported.begin(), supported.end(), matches);
  return found == supported.end() ? nullptr : &*found;
}

const Locale* bestMatch(const Locale& wanted, std::span<const Locale> supported) {
  if (const auto* exact = findSupported(supported, [&](const Locale& l) { return l == wanted; })) {
    return exact;
  }
  // Without this check two missing scripts would count as equal: "zh_TW" against "zh" and
  // "zh_Hant_TW" would stop at "zh" instead of reaching the country match.
  if (wanted.scriptCode()) {
    if (const auto* match = findSupported(supported, [&](const Locale& l) {
          return l.languageCode() == wanted.languageCode() && l.scriptCode() == wanted.scriptCode();
        })) {
      return match;
    }
  }
  if (wanted.countryCode()) {
    if (const auto* match = findSupported(supported, [&](const Locale& l) {
          return l.languageCode() == wanted.languageCode() &&
                 l.countryCode() == wanted.countryCode();
        })) {
      return match;
    }
  }
  return findSupported(supported,
                       [&](const Locale& l) { return l.languageCode() == wanted.languageCode(); });
}

}  // namespace

Locale resolveLocale(std::span<const Locale> preferred, std::span<const Locale> supported) {
  // front() below needs at least one element.
  if (supported.empty()) throw std::invalid_argument("resolveLocale needs a supported locale");
  for (const Locale& wanted : preferred) {
    if (const auto* match = bestMatch(wanted, supported)) return *match;
  }
  return supported.front();
}

Locale resolveLocale(const std::optional<Locale>& requested, std::span<const Locale> supported,
                     std::span<const Locale> desktopLocales) {
  // A request replaces the desktop's list instead of leading it: if its language is not supported,
  // the result is the first supported locale, whatever the desktop prefers.
  if (requested) return resolveLocale(std::span<const Locale>(&*requested, 1), supported);
  return resolveLocale(desktopLocales, supported);
}

std::vector<Locale> localesFromLanguageNames(std::span<const std::string_view> names) {
  std::vector<Locale> locales;
  for (const std::string_view name : names) {
    auto locale = Locale::parse(name);
    // GLib lists every variant of a name ("hu_HU.UTF-8", "hu_HU"); keep the first.
    if (locale && std::find(locales.begin(), locales.end(), *locale) == locales.end()) {
      locales.push_back(std::move(*locale));
    }
  }
  return locales;
}

std::vector<Locale> desktopPreferredLocales() {
  std::vector<std::string_view> names;
  // The array ends with a null pointer and belongs to GLib; the views only borrow its strings, and
  // parsing copies what it keeps.
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  return localesFromLanguageNames(names);
}

}  // namespace pellora::view
