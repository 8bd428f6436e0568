/*
 * Picks the secret store the program uses. The registered table is kept in one file-wide pointer
 * that desktopSecretStore() consults on every call, so registering affects only stores made
 * afterwards.
 */
#include "secret_store/desktop_secret_store.h"

#include "secret_store/libsecret_secret_store.h"
#include "secret_store/plugin_secret_store.h"

#include <glib.h>

namespace pellora::secret_store {

namespace {
// Set once at start, on the main loop's thread, before the first read.
const PelloraSecretStorePluginApi* registeredPlugin = nullptr;
}  // namespace

void useSecretStorePlugin(const PelloraSecretStorePluginApi* api) {
  if (api != nullptr && api->api_version != PELLORA_SECRET_STORE_PLUGIN_API_VERSION) {
    g_warning("The secret-store plugin speaks version %u, not %u; using libsecret directly",
              api->api_version, PELLORA_SECRET_STORE_PLUGIN_API_VERSION);
    api = nullptr;
  }
  // Just the pointer is kept, so the table must stay valid. Null, passed in or after a version
  // mismatch, selects libsecret.
  registeredPlugin = api;
}

std::shared_ptr<SecretStore> desktopSecretStore() {
  if (registeredPlugin != nullptr) return std::make_shared<PluginSecretStore>(registeredPlugin);
  return std::make_shared<LibsecretSecretStore>();
}

}  // namespace pellora::secret_store
