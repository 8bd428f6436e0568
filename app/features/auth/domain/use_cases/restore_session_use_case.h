/*
 * Fetches the stored session through the repository. A success may still carry an empty optional,
 * which means signed out rather than failed.
 */
#pragma once

#include "features/auth/domain/auth_repository.h"

#include <memory>
#include <optional>
#include <utility>

namespace pellora {

class RestoreSessionUseCase {
 public:
  explicit RestoreSessionUseCase(std::shared_ptr<AuthRepository> repository)
      : repository_(std::move(repository)) {}

  async::Task<Result<std::optional<AuthTokensPtr>>> call() const {
    return repository_->getStoredTokens();
  }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

}  // namespace pellora
