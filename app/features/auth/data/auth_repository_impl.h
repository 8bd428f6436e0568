#pragma once

#include "core/storage/secure_storage_service.h"
#include "features/auth/data/auth_remote_data_source.h"
#include "features/auth/domain/auth_repository.h"

#include <cstdint>
#include <memory>

namespace pellora {

class AuthRepositoryImpl : public AuthRepository,
                           public std::enable_shared_from_this<AuthRepositoryImpl> {
 public:
  AuthRepositoryImpl(std::shared_ptr<AuthRemoteDataSource> remoteDataSource,
                     std::shared_ptr<SecureStorageService> storage);

  async::Task<Result<DeviceAuthorization>> requestDeviceAuthorization() override;
  async::Task<Result<AuthTokensPtr>> pollForToken(DeviceAuthorization authorization,
                                                  async::CancellationToken token) override;
  async::Task<Result<std::optional<AuthTokensPtr>>> getStoredTokens() override;
  async::Task<Result<AuthTokensPtr>> refreshToken(std::string refreshToken) override;
  async::Task<Result<Unit>> logout() override;
  async::Stream<Unit> sessionEnded() override { return sessionEnded_.stream(); }

 private:
  // How a renewal ended: `tokens` on success; otherwise whether the provider ended the session
  // (no retry can help) or the failure may pass.
  struct Renewal {
    AuthTokensPtr tokens;
    bool sessionEnded = false;
  };

  async::Task<void> _persistTokens(AuthTokensPtr tokens);
  async::Task<Renewal> _renew(std::string refreshToken);
  // Forgets the stored session as a sign-out does and tells sessionEnded's listeners.
  async::Task<void> _endSession();

  std::shared_ptr<AuthRemoteDataSource> remoteDataSource_;
  std::shared_ptr<SecureStorageService> storage_;
  // Moves on with every sign-out and every new sign-in. A renewal that started under an older
  // session stores nothing: it would bring back tokens that were signed out or replaced.
  std::uint64_t sessionGeneration_ = 0;
  // From a sign-out until the next sign-in no renewal is made: the refresh token a caller read
  // just before the sign-out would otherwise start a new generation of its own and be stored.
  bool signedOut_ = false;
  async::StreamController<Unit> sessionEnded_;
};

}  // namespace pellora
