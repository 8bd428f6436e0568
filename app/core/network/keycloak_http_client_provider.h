#pragma once

#include "core/network/keycloak_http_client.h"
#include "http/http_client.h"
#include "providers/provider.h"

namespace pellora {

// Kept for the life of the graph: one session, so connections to the identity provider are
// reused between the poll, the refresh and the next sign-in.
inline const providers::Provider<http::HttpClient> keycloakHttpClientProvider{
    "keycloakHttpClientProvider", providers::Lifetime::keepAlive,
    [](providers::Ref&) { return keycloakHttpClient(); }};

}  // namespace pellora
