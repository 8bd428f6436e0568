#pragma once

#include "core/storage/secure_storage_service.h"
#include "providers/provider.h"
#include "secret_store/libsecret_secret_store.h"

#include <memory>

namespace pellora {

// Kept for the life of the graph: one stateless service over the desktop's secret store with
// the program's own schema.
inline const providers::Provider<SecureStorageService> secureStorageServiceProvider{
    "secureStorageServiceProvider", providers::Lifetime::keepAlive, [](providers::Ref&) {
      return std::make_shared<SecureStorageService>(
          std::make_shared<secret_store::LibsecretSecretStore>());
    }};

}  // namespace pellora
