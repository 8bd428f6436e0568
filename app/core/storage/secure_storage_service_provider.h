#pragma once

#include "core/storage/secure_storage_service.h"
#include "providers/provider.h"
#include "secret_store/desktop_secret_store.h"

#include <memory>

namespace pellora {

// Kept for the life of the graph: one stateless service over the desktop's secret store, the one
// the desktop host registered as its plugin (libsecret directly for graphs built by tests).
inline const providers::Provider<SecureStorageService> secureStorageServiceProvider{
    "secureStorageServiceProvider", providers::Lifetime::keepAlive, [](providers::Ref&) {
      return std::make_shared<SecureStorageService>(secret_store::desktopSecretStore());
    }};

}  // namespace pellora
