/*
 * Implements the token set: it keeps the values as given, judges expiry by the installed clock and
 * prints a fixed text.
 */
#include "features/auth/domain/auth_tokens.h"

#include "async/clock.h"

#include <ostream>
#include <utility>

namespace pellora {

AuthTokens::AuthTokens(std::string accessToken, std::string refreshToken, async::DateTime expiresAt,
                       std::optional<std::string> idToken)
    : accessToken_(std::move(accessToken)),
      refreshToken_(std::move(refreshToken)),
      expiresAt_(expiresAt),
      idToken_(std::move(idToken)) {}

bool AuthTokens::isExpired() const {
  // No margin is taken off: a set that expires in one second still counts as valid.
  return async::clock().now().isAfter(expiresAt_);
}

std::string AuthTokens::toString() const {
  return "AuthTokens(...)";
}

std::ostream& operator<<(std::ostream& out, const AuthTokens& tokens) {
  return out << tokens.toString();
}

}  // namespace pellora
