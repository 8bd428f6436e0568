#include "core/settings/locale_notifier.h"

#include "async/alive.h"
#include "core/settings/app_settings_storage.h"

namespace pellora {

async::Task<void> LocaleNotifier::initialize() {
  const auto self = weakSelf(this);
  const auto storage = ref().read(appSettingsStorageProvider);
  const auto code = co_await storage->readLocaleCode();
  const auto notifier = async::alive(self);  // held while the new state is published
  if (!notifier) co_return;
  // An empty code names no language at all.
  if (code && !code->empty()) setState(view::Locale(*code));
}

}  // namespace pellora
