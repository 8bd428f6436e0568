#pragma once

#include "async/task.h"
#include "core/settings/theme_mode.h"
#include "core/theme/app_palette.h"
#include "preferences/local_preference_file.h"
#include "preferences/preference_store.h"
#include "providers/providers.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// The user preferences as text entries of the preference store. Stored names match
// exactly: any other text (another case, extra blanks) reads as missing. Holds nothing but the
// store, which outlives every operation.
class AppSettingsStorage {
 public:
  static constexpr std::string_view themeModeKey = "settings_theme_mode";
  static constexpr std::string_view paletteKey = "settings_palette";
  static constexpr std::string_view localeCodeKey = "settings_locale_code";

  explicit AppSettingsStorage(std::shared_ptr<preferences::PreferenceStore> store);

  async::Task<std::optional<ThemeMode>> readThemeMode() const;
  // Completes once the save has been attempted; a failed save is reported by the store.
  async::Task<void> writeThemeMode(ThemeMode mode) const;
  async::Task<std::optional<AppPalette>> readPalette() const;
  async::Task<void> writePalette(AppPalette palette) const;
  // The stored language code, unchanged.
  async::Task<std::optional<std::string>> readLocaleCode() const;

  // Any other text entry, by its key (without the key prefix): none when missing or not a text.
  async::Task<std::optional<std::string>> readEntry(std::string key) const;
  async::Task<void> writeEntry(std::string key, std::string value) const;

 private:
  std::shared_ptr<preferences::PreferenceStore> store_;
};

inline const providers::Provider<AppSettingsStorage> appSettingsStorageProvider{
    "appSettingsStorageProvider", providers::Lifetime::keepAlive, [](providers::Ref&) {
      return std::make_shared<AppSettingsStorage>(preferences::PreferenceStore::create(
          std::make_shared<preferences::LocalPreferenceFile>()));
    }};

}  // namespace pellora
