/*
 * Gives the failure kinds their text names and their factories. Network, storage and unknown
 * failures are allocated on every call, while the other three kinds hand out one shared object
 * each. Since failures compare by address, that choice decides whether two failures of a kind are
 * equal.
 */
#include "features/auth/domain/auth_failure.h"

#include <ostream>

namespace pellora {

std::string AuthFailure::toString() const {
  switch (kind_) {
    case Kind::network:
      return "NetworkFailure";
    case Kind::deviceCodeExpired:
      return "DeviceCodeExpiredFailure";
    case Kind::accessDenied:
      return "AccessDeniedFailure";
    case Kind::tokenRefresh:
      return "TokenRefreshFailure";
    case Kind::storage:
      return "StorageFailure";
    case Kind::unknown:
      return "UnknownFailure";
  }
  // Reached only if kind_ holds a value outside the enumeration; without it the function could run
  // off its end.
  return "AuthFailure";
}

std::ostream& operator<<(std::ostream& out, const AuthFailure& failure) {
  return out << failure.toString();
}

// The constructors are private, so std::make_shared cannot reach them.
std::shared_ptr<const AuthFailure> NetworkFailure::make() {
  return std::shared_ptr<const AuthFailure>(new NetworkFailure());
}

const std::shared_ptr<const AuthFailure>& DeviceCodeExpiredFailure::instance() {
  // Initialised on the first call, once even when threads race, so every caller gets the same
  // pointer and two expiries compare equal.
  static const std::shared_ptr<const AuthFailure> shared(new DeviceCodeExpiredFailure());
  return shared;
}

const std::shared_ptr<const AuthFailure>& AccessDeniedFailure::instance() {
  static const std::shared_ptr<const AuthFailure> shared(new AccessDeniedFailure());
  return shared;
}

const std::shared_ptr<const AuthFailure>& TokenRefreshFailure::instance() {
  static const std::shared_ptr<const AuthFailure> shared(new TokenRefreshFailure());
  return shared;
}

std::shared_ptr<const AuthFailure> StorageFailure::make() {
  return std::shared_ptr<const AuthFailure>(new StorageFailure());
}

std::shared_ptr<const AuthFailure> UnknownFailure::make() {
  return std::shared_ptr<const AuthFailure>(new UnknownFailure());
}

}  // namespace pellora
