/*
 * Loads the saved theme mode and publishes and saves later choices; a load that a newer choice
 * overtakes is discarded.
 */
#include "core/settings/theme_mode_notifier.h"

#include "async/alive.h"
#include "core/settings/app_settings_storage.h"

namespace pellora {

async::Task<void> ThemeModeNotifier::initialize() {
  const auto self = weakSelf(this);
  const int changes = changes_;
  const auto storage = ref().read(appSettingsStorageProvider);
  const auto stored = co_await storage->readThemeMode();
  const auto notifier = async::alive(self);  // held while the new state is published
  // Liveness is tested first because changes_ belongs to the notifier, which may be gone after the
  // wait.
  if (!notifier || changes_ != changes) co_return;
  if (stored) setState(*stored);
}

async::Task<void> ThemeModeNotifier::setThemeMode(ThemeMode mode) {
  ++changes_;
  setState(mode);
  const auto storage = ref().read(appSettingsStorageProvider);
  co_await storage->writeThemeMode(mode);
}

}  // namespace pellora
