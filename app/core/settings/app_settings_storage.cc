/*
 * Translates preferences between typed values and text entries of the preference store. The read
 * and write methods pair a key with a copy of the shared store pointer and return a free
 * coroutine's task without awaiting it. Reads go through readText and, for theme mode and palette,
 * a name lookup that can yield none.
 */
#include "core/settings/app_settings_storage.h"

#include <utility>

namespace pellora {
namespace {

// Free coroutines holding the store themselves, so nothing depends on the caller's object
// after a wait.

async::Task<std::optional<std::string>> readText(
    std::shared_ptr<preferences::PreferenceStore> store, std::string key) {
  auto text = co_await store->getString(std::move(key));
  co_return text;
}

// Key and value are taken by value so that they live in the coroutine frame across the wait; a
// view of the caller's text could dangle.
async::Task<void> writeText(std::shared_ptr<preferences::PreferenceStore> store, std::string key,
                            std::string value) {
  // Whether it reached the disk does not matter here: the value is in force either way.
  co_await store->setString(std::move(key), std::move(value));
}

async::Task<std::optional<ThemeMode>> readMode(
    std::shared_ptr<preferences::PreferenceStore> store) {
  const auto text =
      co_await readText(std::move(store), std::string(AppSettingsStorage::themeModeKey));
  if (!text) co_return std::nullopt;
  // A text that names no mode ends as none, just like a missing entry: "Dark" does not match
  // "dark", so the caller keeps its current state.
  co_return themeModeFromName(*text);
}

async::Task<std::optional<AppPalette>> readPaletteName(
    std::shared_ptr<preferences::PreferenceStore> store) {
  const auto text =
      co_await readText(std::move(store), std::string(AppSettingsStorage::paletteKey));
  if (!text) co_return std::nullopt;
  co_return appPaletteFromName(*text);
}

}  // namespace

AppSettingsStorage::AppSettingsStorage(std::shared_ptr<preferences::PreferenceStore> store)
    : store_(std::move(store)) {}

async::Task<std::optional<ThemeMode>> AppSettingsStorage::readThemeMode() const {
  return readMode(store_);
}

async::Task<void> AppSettingsStorage::writeThemeMode(ThemeMode mode) const {
  // ThemeMode::dark, for example, is stored as "dark" under "settings_theme_mode".
  return writeText(store_, std::string(themeModeKey), std::string(themeModeName(mode)));
}

async::Task<std::optional<AppPalette>> AppSettingsStorage::readPalette() const {
  return readPaletteName(store_);
}

async::Task<void> AppSettingsStorage::writePalette(AppPalette palette) const {
  return writeText(store_, std::string(paletteKey), std::string(appPaletteName(palette)));
}

async::Task<std::optional<std::string>> AppSettingsStorage::readLocaleCode() const {
  return readText(store_, std::string(localeCodeKey));
}

// The text is returned without any name check; the caller interprets it, as StoredChoiceNotifier
// does with fromName.
async::Task<std::optional<std::string>> AppSettingsStorage::readEntry(std::string key) const {
  return readText(store_, std::move(key));
}

async::Task<void> AppSettingsStorage::writeEntry(std::string key, std::string value) const {
  return writeText(store_, std::move(key), std::move(value));
}

}  // namespace pellora
