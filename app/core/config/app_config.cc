#include "core/config/app_config.h"

#include "server_addresses.h"

namespace pellora {

// Fixed texts, composed once at build time rather than per request.
const std::string_view AppConfig::identityRealmUrl = PELLORA_IDENTITY_REALM_URL;
const std::string_view AppConfig::deviceAuthorizationUrl =
    PELLORA_IDENTITY_REALM_URL "/protocol/openid-connect/auth/device";
const std::string_view AppConfig::tokenUrl =
    PELLORA_IDENTITY_REALM_URL "/protocol/openid-connect/token";
const std::string_view AppConfig::queueSocketUrl = PELLORA_QUEUE_SOCKET_URL;

}  // namespace pellora
