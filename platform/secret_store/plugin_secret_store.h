#pragma once

#include "secret_store/secret_store.h"
#include "secret_store/secret_store_plugin_api.h"

#include <optional>
#include <string>

namespace pellora::secret_store {

// The secret store that the desktop host registered as its plugin, used through the plugin's
// function table. The table is static in the host, so it outlives every operation.
class PluginSecretStore final : public SecretStore {
 public:
  explicit PluginSecretStore(const PelloraSecretStorePluginApi* api);

  async::Task<void> write(std::string key, std::string value) override;
  async::Task<std::optional<std::string>> read(std::string key) override;
  async::Task<void> remove(std::string key) override;
  async::Task<void> removeAll() override;

 private:
  const PelloraSecretStorePluginApi* api_;
};

}  // namespace pellora::secret_store
