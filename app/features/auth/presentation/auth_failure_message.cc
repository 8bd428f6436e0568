/*
 * Picks the localized text for a failure by its kind alone, since failures carry no data. The
 * switch has no default, so compilers that warn about unhandled enumerators point here when a kind
 * is added.
 */
#include "features/auth/presentation/auth_failure_message.h"

namespace pellora {

std::string messageFor(const AuthFailure& failure, const AppLocalizations& localizations) {
  switch (failure.kind()) {
    case AuthFailure::Kind::network:
      return localizations.errorNetwork();
    // A cancelled poll ends with this kind too, but AuthNotifier discards that result before it
    // becomes an error state.
    case AuthFailure::Kind::deviceCodeExpired:
      return localizations.errorDeviceCodeExpired();
    case AuthFailure::Kind::accessDenied:
      return localizations.errorAccessDenied();
    case AuthFailure::Kind::tokenRefresh:
      return localizations.errorTokenRefresh();
    case AuthFailure::Kind::storage:
      return localizations.errorStorage();
    case AuthFailure::Kind::unknown:
      return localizations.errorUnknown();
  }
  // The switch is complete; a value outside the enumeration would be memory corruption.
  return localizations.errorUnknown();
}

}  // namespace pellora
