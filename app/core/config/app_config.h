#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellora {

// The built-in settings. Nothing here changes while the program runs; the two server addresses
// are chosen when the program is built (PELLORA_IDENTITY_REALM_URL, PELLORA_QUEUE_SOCKET_URL).
class AppConfig {
 public:
  using Seconds = std::chrono::seconds;

  // Identity provider.
  static const std::string_view identityRealmUrl;
  static const std::string_view deviceAuthorizationUrl;
  static const std::string_view tokenUrl;
  static constexpr std::string_view oauthClientId = "pellora";
  static constexpr std::string_view oauthScope = "openid profile email";
  static constexpr Seconds httpConnectTimeout{30};
  static constexpr Seconds httpReceiveTimeout{30};
  static constexpr Seconds devicePollDefaultInterval{5};
  static constexpr Seconds devicePollSlowDownStep{5};
  static constexpr Seconds signInRetryDelay{4};

  // Queue service.
  static const std::string_view queueSocketUrl;
  static constexpr std::int64_t restaurantId = 1004;
  static constexpr Seconds stompReconnectDelay{5};
  // While reconnects keep failing, the wait doubles up to this and is drawn between its half and
  // all of it, so a fleet that lost the service together does not come back in step.
  static constexpr Seconds stompLongestReconnectDelay{30};
  static constexpr Seconds stompHeartbeatOutgoing{5};
  static constexpr Seconds stompHeartbeatIncoming{5};
  // Opening the socket, the WebSocket handshake and CONNECTED together: a server that accepts the
  // socket and never answers must not hold the board for ever.
  static constexpr Seconds stompConnectionTimeout{30};
  static constexpr Seconds tokenRefreshLead{120};
  static constexpr Seconds tokenRefreshFallbackDelay{60};
  static constexpr Seconds tokenRefreshRetryDelay{30};

  // Queue board.
  static constexpr Seconds newlyReadyOverlayDuration{3};
};

}  // namespace pellora
