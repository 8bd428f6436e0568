#pragma once

#include "http/http_client.h"

#include <memory>

namespace pellora {

// The identity provider's HTTP client: one session with the configured connect and receive
// time-outs, shared by everything that talks to the identity provider.
std::shared_ptr<http::HttpClient> keycloakHttpClient();

}  // namespace pellora
