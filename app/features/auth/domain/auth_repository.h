#pragma once

#include "async/cancellation_token.h"
#include "async/stream.h"
#include "async/task.h"
#include "features/auth/domain/auth_tokens.h"
#include "features/auth/domain/device_authorization.h"
#include "features/auth/domain/result.h"

#include <memory>
#include <optional>
#include <string>

namespace pellora {

using AuthTokensPtr = std::shared_ptr<const AuthTokens>;

// The one place where the identity provider and the token store meet. Every operation completes
// with a Result and never throws.
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;

  virtual async::Task<Result<DeviceAuthorization>> requestDeviceAuthorization() = 0;
  // Polls until the user approved, stores the tokens, then gives them.
  virtual async::Task<Result<AuthTokensPtr>> pollForToken(DeviceAuthorization authorization,
                                                          async::CancellationToken token) = 0;
  // The stored set (renewed first when it has expired), or none when nothing usable is stored. A
  // renewal that fails for a passing reason (no network, a server error) gives the expired set:
  // the session is still good, and the queue channel renews it as soon as it can.
  virtual async::Task<Result<std::optional<AuthTokensPtr>>> getStoredTokens() = 0;
  // Renews the set with the refresh token and stores the new one before giving it. When the
  // provider refuses the refresh token for good, the stored session is deleted and sessionEnded
  // tells its listeners.
  virtual async::Task<Result<AuthTokensPtr>> refreshToken(std::string refreshToken) = 0;
  virtual async::Task<Result<Unit>> logout() = 0;
  // An event each time the identity provider ended the stored session.
  virtual async::Stream<Unit> sessionEnded() = 0;
};

}  // namespace pellora
