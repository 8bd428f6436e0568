#pragma once

#include "features/auth/presentation/auth_notifier.h"

namespace pellora::testing {

// The sign-in controller with a state the test sets directly.
class ScriptedAuthNotifier : public AuthNotifier {
 public:
  void publish(const AuthState& state) { setState(state); }
};

}  // namespace pellora::testing
