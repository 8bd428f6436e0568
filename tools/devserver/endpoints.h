#pragma once

#include <string_view>

namespace pellora::devserver {

// The paths of the production servers, so the board only needs another host and port.
inline constexpr std::string_view kRealmPath = "/realms/restaurant";
inline constexpr std::string_view kDeviceAuthorizationPath =
    "/realms/restaurant/protocol/openid-connect/auth/device";
inline constexpr std::string_view kTokenPath = "/realms/restaurant/protocol/openid-connect/token";
// The verification address: the approval page.
inline constexpr std::string_view kVerificationPath = "/realms/restaurant/device";
inline constexpr std::string_view kQueueSocketPath = "/ws/queue-display";
// The one restaurant the kitchen serves.
inline constexpr std::string_view kQueueTopic = "/topic/restaurants/1004/queue-numbers";
// Ours only: the control API for demos and tests.
inline constexpr std::string_view kControlPath = "/control";

}  // namespace pellora::devserver
