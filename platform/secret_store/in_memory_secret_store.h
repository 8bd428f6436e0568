#pragma once

#include "secret_store/secret_store.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::secret_store {

namespace detail {
struct InMemoryState;
}

// A secret store in memory for tests. Like the real store, an operation completes on a later
// turn of the main loop (operations started together complete in the order they started), so
// callers that start several without waiting are exercised as in production. Tests seed and
// inspect the entries, make chosen operations fail, and check which calls were made.
class InMemorySecretStore final : public SecretStore {
 public:
  enum class Operation { write, read, remove, removeAll };
  // One call as the store saw it: the key, never the text.
  struct Call {
    Operation operation;
    std::string key;  // empty for removeAll
    bool operator==(const Call&) const = default;
  };

  InMemorySecretStore();

  async::Task<void> write(std::string key, std::string value) override;
  async::Task<std::optional<std::string>> read(std::string key) override;
  async::Task<void> remove(std::string key) override;
  async::Task<void> removeAll() override;

  // From now on every `operation` on `key` (on any key when none) fails with SecretStoreError
  // and changes nothing, until clearFailures().
  void failOn(Operation operation, std::optional<std::string> key = std::nullopt);
  void clearFailures();

  // Sets an entry at once; not counted as a call.
  void seed(std::string key, std::string value);
  const std::map<std::string, std::string>& entries() const;

  // Every operation started so far, in the order they started.
  const std::vector<Call>& calls() const;
  std::size_t callCount(Operation operation) const;

 private:
  // Shared with the operations in flight, which may outlive the store.
  std::shared_ptr<detail::InMemoryState> state_;
};

}  // namespace pellora::secret_store
