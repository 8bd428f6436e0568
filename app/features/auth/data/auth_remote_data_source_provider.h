#pragma once

#include "core/network/keycloak_http_client_provider.h"
#include "features/auth/data/auth_remote_data_source.h"
#include "providers/provider.h"

namespace pellora {

// Kept for the life of the graph; it holds the identity provider's client read when it is made.
inline const providers::Provider<AuthRemoteDataSource> authRemoteDataSourceProvider{
    "authRemoteDataSourceProvider", providers::Lifetime::keepAlive, [](providers::Ref& ref) {
      return std::make_shared<AuthRemoteDataSource>(ref.read(keycloakHttpClientProvider));
    }};

}  // namespace pellora
