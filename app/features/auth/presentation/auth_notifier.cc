#include "features/auth/presentation/auth_notifier.h"

#include "async/alive.h"
#include "features/auth/domain/use_cases/use_case_providers.h"

namespace pellora {

AuthState AuthNotifier::build(providers::Ref& ref) {
  const auto self = weakSelf(this);
  sessionEndedSubscription_ = ref.read(authRepositoryProvider)->sessionEnded().listen([self](Unit) {
    if (const auto notifier = self.lock()) notifier->_onSessionEnded();
  });
  return AuthInitial{};
}

void AuthNotifier::_onSessionEnded() {
  // A sign-in under way (or the restore, which reports the refusal itself) is not disturbed.
  if (!state().is<AuthAuthenticated>()) return;
  ++loginAttempt_;
  // As after a sign-out: the navigation rule shows the sign-in screen, which asks for a code.
  setState(AuthUnauthenticated{});
}

async::Task<void> AuthNotifier::initialize() {
  const auto self = weakSelf(this);
  setState(AuthLoading{});
  const auto useCase = ref().read(restoreSessionUseCaseProvider);
  const auto result = co_await useCase->call();
  if (!async::alive(self)) co_return;
  // A failed restore is not shown: the sign-in screen simply starts a new attempt.
  setState(result.fold([](const auto&) -> AuthState { return AuthUnauthenticated{}; },
                       [](const std::optional<AuthTokensPtr>& tokens) -> AuthState {
                         if (tokens) return AuthAuthenticated{*tokens};
                         return AuthUnauthenticated{};
                       }));
}

async::Task<void> AuthNotifier::startLogin() {
  const auto self = weakSelf(this);
  const int attempt = ++loginAttempt_;
  // An earlier attempt's poll stops at once; whatever it returns is stale.
  if (pollCancellation_) pollCancellation_->cancel();
  setState(AuthLoading{});
  const auto useCase = ref().read(requestDeviceAuthorizationUseCaseProvider);
  const auto result = co_await useCase->call();
  if (!async::alive(self) || loginAttempt_ != attempt) co_return;
  std::optional<DeviceAuthorization> authorization;
  result.fold([this](const auto& failure) { setState(AuthError{failure}); },
              [&authorization](const DeviceAuthorization& value) { authorization = value; });
  if (!authorization) co_return;
  co_await _pollForToken(std::move(*authorization), attempt);
}

async::Task<void> AuthNotifier::_pollForToken(DeviceAuthorization authorization, int attempt) {
  const auto self = weakSelf(this);
  setState(AuthAwaitingActivation{authorization});
  const async::CancellationToken token;
  pollCancellation_ = token;
  const auto useCase = ref().read(pollDeviceTokenUseCaseProvider);
  const auto result = co_await useCase->call(std::move(authorization), token);
  // A cancelled poll always comes with a moved counter, so it ends here silently.
  if (!async::alive(self) || loginAttempt_ != attempt) co_return;
  setState(result.fold(
      [](const auto& failure) -> AuthState { return AuthError{failure}; },
      [](const AuthTokensPtr& tokens) -> AuthState { return AuthAuthenticated{tokens}; }));
}

async::Task<void> AuthNotifier::logout() {
  const auto self = weakSelf(this);
  ++loginAttempt_;
  if (pollCancellation_) pollCancellation_->cancel();
  pollCancellation_.reset();
  const auto useCase = ref().read(logoutUseCaseProvider);
  co_await useCase->call();
  if (!async::alive(self)) co_return;
  // Signed out whatever the store answered: a session that cannot be deleted is still left.
  setState(AuthUnauthenticated{});
}

}  // namespace pellora
