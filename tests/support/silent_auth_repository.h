#pragma once

#include "features/auth/domain/auth_failure.h"
#include "features/auth/domain/auth_repository.h"

#include <optional>
#include <string>

namespace pellora::testing {

// A sign-in repository whose every operation answers at once and harmlessly: no code, no stored
// session, renewals refused, sign-out done. A test overrides only what it uses, and ends the
// session with `endSession()` as the repository does when the provider refuses a refresh token.
class SilentAuthRepository : public AuthRepository {
 public:
  async::Task<Result<DeviceAuthorization>> requestDeviceAuthorization() override {
    co_return Result<DeviceAuthorization>::failure(NetworkFailure::make());
  }
  async::Task<Result<AuthTokensPtr>> pollForToken(DeviceAuthorization,
                                                  async::CancellationToken) override {
    co_return Result<AuthTokensPtr>::failure(NetworkFailure::make());
  }
  async::Task<Result<std::optional<AuthTokensPtr>>> getStoredTokens() override {
    co_return Result<std::optional<AuthTokensPtr>>::success(std::nullopt);
  }
  async::Task<Result<AuthTokensPtr>> refreshToken(std::string) override {
    co_return Result<AuthTokensPtr>::failure(TokenRefreshFailure::instance());
  }
  async::Task<Result<Unit>> logout() override { co_return Result<Unit>::success(Unit{}); }
  async::Stream<Unit> sessionEnded() override { return sessionEnded_.stream(); }

  void endSession() { sessionEnded_.add(Unit{}); }

 private:
  async::StreamController<Unit> sessionEnded_;
};

}  // namespace pellora::testing
