#pragma once

#include "async/cancellation_token.h"
#include "async/stream.h"
#include "async/task.h"
#include "features/auth/presentation/auth_state.h"
#include "providers/providers.h"

#include <optional>

namespace pellora {

// The one owner of the sign-in state. Overlapping operations are ordered by `loginAttempt_`:
// whichever of startLogin or logout was called last owns the published state, and every result
// is checked against the counter after its wait.
class AuthNotifier : public providers::Notifier<AuthState> {
 public:
  // Restores a stored session; ends with AuthAuthenticated or AuthUnauthenticated.
  async::Task<void> initialize();
  // Runs one device authorization attempt; callers do not wait for it (spawn it).
  async::Task<void> startLogin();
  async::Task<void> logout();

 protected:
  AuthState build(providers::Ref& ref) override;

 private:
  async::Task<void> _pollForToken(DeviceAuthorization authorization, int attempt);
  // The identity provider refused the refresh token for good; the repository has already
  // forgotten the session.
  void _onSessionEnded();

  int loginAttempt_ = 0;
  std::optional<async::CancellationToken> pollCancellation_;
  async::StreamSubscription sessionEndedSubscription_;
};

inline const providers::NotifierProvider<AuthNotifier> authProvider{"authProvider",
                                                                    providers::Lifetime::keepAlive};

}  // namespace pellora
