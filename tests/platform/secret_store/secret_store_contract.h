#pragma once

#include "secret_store/secret_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace pellora::testing {

// A budget far above a keyring call (a few ms), so a hung call fails instead of stalling.
inline constexpr std::chrono::seconds secretStoreCallLimit{5};

// One implementation of SecretStore, as the contract cases see it.
struct SecretStoreKind {
  std::string name;
  // A store whose entries are apart from those of any store made with another schema name.
  std::function<std::shared_ptr<secret_store::SecretStore>(std::string schemaName)> make;
  // Why the cases cannot run in this environment; empty when they can.
  std::function<std::string()> unavailableReason;
};

inline void PrintTo(const SecretStoreKind& kind, std::ostream* out) {
  *out << kind.name;
}

// The behaviour every SecretStore shares. Each test binary instantiates it for its store.
class SecretStoreContract : public ::testing::TestWithParam<SecretStoreKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<secret_store::SecretStore> makeStore(const std::string& schemaSuffix = "");

  std::string schemaName;
  bool ready = false;
  std::shared_ptr<secret_store::SecretStore> store;
};

}  // namespace pellora::testing
