#pragma once

#include "async/task.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace pellora::secret_store {

// A failure of the store that is not a GError (the in-memory store's injected failures).
class SecretStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Small texts kept under keys in the desktop's secret store. Every operation completes on a later
// turn of the main loop and throws on failure (GlibError or SecretStoreError). An operation does
// not need its store object once it has been called: it may finish after the store is gone.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Creates the entry or replaces its text.
  virtual async::Task<void> write(std::string key, std::string value) = 0;
  // None when there is no entry under `key`.
  virtual async::Task<std::optional<std::string>> read(std::string key) = 0;
  // Removing a missing entry is not an error.
  virtual async::Task<void> remove(std::string key) = 0;
  // Removes every entry of this program's store, and nothing that belongs to anyone else.
  virtual async::Task<void> removeAll() = 0;
};

}  // namespace pellora::secret_store
