/*
 * Asks the repository for a new device authorization, the first half of a sign-in; the value it
 * gives is what PollDeviceTokenUseCase takes next.
 */
#pragma once

#include "features/auth/domain/auth_repository.h"

#include <memory>
#include <utility>

namespace pellora {

class RequestDeviceAuthorizationUseCase {
 public:
  explicit RequestDeviceAuthorizationUseCase(std::shared_ptr<AuthRepository> repository)
      : repository_(std::move(repository)) {}

  async::Task<Result<DeviceAuthorization>> call() const {
    return repository_->requestDeviceAuthorization();
  }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

}  // namespace pellora
