#pragma once

#include "secret_store/secret_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::secret_store {

// The desktop's Secret Service (gnome-keyring and the like) through libsecret. Every entry is an
// item of one schema whose attribute "key" names the entry, stored in the default collection, so
// `removeAll` can clear this program's items, and only these, by matching the schema alone.
class LibsecretSecretStore final : public SecretStore {
 public:
  static constexpr std::string_view defaultSchemaName = "app.pellora.Board.Token";

  // Tests pass a schema name of their own, so parallel runs never see each other's entries.
  explicit LibsecretSecretStore(std::string schemaName = std::string(defaultSchemaName));

  async::Task<void> write(std::string key, std::string value) override;
  async::Task<std::optional<std::string>> read(std::string key) override;
  async::Task<void> remove(std::string key) override;
  async::Task<void> removeAll() override;

 private:
  // Shared with the operations in flight, which may outlive the store.
  std::shared_ptr<SecretSchema> schema_;
};

}  // namespace pellora::secret_store
