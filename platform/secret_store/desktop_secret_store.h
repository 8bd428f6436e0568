#pragma once

#include "secret_store/secret_store.h"
#include "secret_store/secret_store_plugin_api.h"

#include <memory>

namespace pellora::secret_store {

// Called by the application library's entry routine with the table that the desktop host's
// secret-store plugin registered (nullptr when none was), before anything reads the store.
void useSecretStorePlugin(const PelloraSecretStorePluginApi* api);

// The desktop's secret store: the host's plugin once one was handed over; otherwise (tests and
// tools that build a provider graph of their own) libsecret directly, with the program's schema.
std::shared_ptr<SecretStore> desktopSecretStore();

}  // namespace pellora::secret_store
