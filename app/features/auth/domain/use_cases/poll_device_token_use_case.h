/*
 * Forwards one poll to the repository, moving both arguments into it.
 */
#pragma once

#include "features/auth/domain/auth_repository.h"

#include <memory>
#include <utility>

namespace pellora {

class PollDeviceTokenUseCase {
 public:
  explicit PollDeviceTokenUseCase(std::shared_ptr<AuthRepository> repository)
      : repository_(std::move(repository)) {}

  // The caller keeps a copy of the token, because cancelling that copy is what ends the poll
  // early.
  async::Task<Result<AuthTokensPtr>> call(DeviceAuthorization authorization,
                                          async::CancellationToken token) const {
    return repository_->pollForToken(std::move(authorization), std::move(token));
  }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

}  // namespace pellora
