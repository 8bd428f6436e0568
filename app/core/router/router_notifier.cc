#include "core/router/router_notifier.h"

#include "core/router/app_routes.h"
#include "features/auth/presentation/auth_notifier.h"

namespace pellora {

RouterNotifierState RouterNotifier::build(providers::Ref& ref) {
  const auto self = weakSelf(this);
  // Only changes by value arrive here: an equal state triggers no refresh.
  ref.listen(authProvider, [self](const AuthState&, const AuthState&) {
    const auto notifier = self.lock();
    if (!notifier || !notifier->listener_) return;
    const auto listener = notifier->listener_;  // it may replace itself while running
    (*listener)();
  });
  return {};
}

std::optional<std::string> RouterNotifier::redirect(const std::string& location) const {
  const AuthState state = ref().read(authProvider);
  // While the state is still being decided nobody is moved.
  if (state.is<AuthInitial>() || state.is<AuthLoading>()) return std::nullopt;
  const bool signedIn = state.is<AuthAuthenticated>();
  const bool onSignIn = location == AppRoutes::login;
  if (!signedIn && !onSignIn) return std::string(AppRoutes::login);
  if (signedIn && onSignIn) return std::string(AppRoutes::home);
  return std::nullopt;
}

}  // namespace pellora
