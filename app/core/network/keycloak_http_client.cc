/*
 * Creates a new client on each call; the sharing comes from keycloakHttpClientProvider, which
 * keeps one.
 */
#include "core/network/keycloak_http_client.h"

#include "core/config/app_config.h"

namespace pellora {

std::shared_ptr<http::HttpClient> keycloakHttpClient() {
  return std::make_shared<http::HttpClient>(AppConfig::httpConnectTimeout,
                                            AppConfig::httpReceiveTimeout);
}

}  // namespace pellora
