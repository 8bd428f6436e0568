/*
 * Loads the saved palette and publishes and saves later choices, with a counter deciding which one
 * wins when a load and a choice overlap.
 */
#include "core/settings/palette_notifier.h"

#include "async/alive.h"
#include "core/settings/app_settings_storage.h"

namespace pellora {

async::Task<void> PaletteNotifier::initialize() {
  const auto self = weakSelf(this);
  const int changes = changes_;
  const auto storage = ref().read(appSettingsStorageProvider);
  const auto stored = co_await storage->readPalette();
  const auto notifier = async::alive(self);  // held while the new state is published
  // If setPalette ran during the read, the counter moved, say from 0 to 1, and the stored palette
  // is dropped.
  if (!notifier || changes_ != changes) co_return;
  if (stored) setState(*stored);
}

async::Task<void> PaletteNotifier::setPalette(AppPalette palette) {
  ++changes_;
  setState(palette);
  const auto storage = ref().read(appSettingsStorageProvider);
  co_await storage->writePalette(palette);
}

}  // namespace pellora
