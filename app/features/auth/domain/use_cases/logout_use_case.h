/*
 * Forwards a sign-out to the repository and hands back its task as it is, adding no step of its
 * own.
 */
#pragma once

#include "features/auth/domain/auth_repository.h"

#include <memory>
#include <utility>

namespace pellora {

class LogoutUseCase {
 public:
  explicit LogoutUseCase(std::shared_ptr<AuthRepository> repository)
      : repository_(std::move(repository)) {}

  async::Task<Result<Unit>> call() const { return repository_->logout(); }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

}  // namespace pellora
