/*
 * Turns a BoardStatus into one line of text. The sign-in state decides first; the feed matters
 * only after the other states have been ruled out, which leaves the signed-in board. The helpers
 * word the failures, the sign-out reasons and the signed-in cases, and keep no state.
 */
#include "features/monitoring/presentation/status_line.h"

#include "features/auth/domain/auth_failure.h"

namespace pellora {
namespace {

std::string failureLine(const AuthFailure* failure) {
  using Kind = AuthFailure::Kind;
  const std::string prefix = "Sign-in failed: ";
  // A null failure is worded like an unknown one. That case breaks out to the final return, so a
  // value outside the listed kinds also gets a line.
  switch (failure ? failure->kind() : Kind::unknown) {
    case Kind::network:
      return prefix + "the identity provider cannot be reached";
    case Kind::deviceCodeExpired:
      return prefix + "the code expired before it was approved";
    case Kind::accessDenied:
      return prefix + "the request was refused at the identity provider";
    case Kind::tokenRefresh:
      return prefix + "the session could not be renewed";
    case Kind::storage:
      return prefix + "the keyring cannot be used";
    case Kind::unknown:
      break;
  }
  return prefix + "unexpected answer from the identity provider";
}

std::string signedOutLine(SignOutReason reason) {
  switch (reason) {
    case SignOutReason::endedByIdentityProvider:
      return "Signed out: session ended by the identity provider";
    case SignOutReason::signedOutOnBoard:
      return "Signed out: signed out on the board";
    case SignOutReason::noStoredSession:
      break;
  }
  return "Signed out: no stored session";
}

std::string signedInLine(const BoardStatus& status) {
  if (status.feed == BoardStatus::Feed::live) return "Signed in, live";
  if (status.feed == BoardStatus::Feed::connecting) return "Signed in, connecting";
  // Only a lost feed gets here. Lost since 14:05 with no broadcast so far gives "Connection lost
  // since 14:05, no update yet".
  std::string line = "Connection lost";
  if (status.lostSince) line += " since " + status.lostSince->localHoursAndMinutes();
  line += status.lastUpdate ? ", last update " + status.lastUpdate->localHoursAndMinutes()
                            : ", no update yet";
  return line;
}

}  // namespace

std::string statusLine(const BoardStatus& status) {
  const AuthState& auth = status.auth;
  if (auth.is<AuthInitial>()) return "Starting";
  if (auth.is<AuthLoading>()) {
    // Loading has two meanings, told apart by `starting`: the restore at the start, or a later
    // request for a code.
    return status.starting ? "Starting: restoring the stored session" : "Requesting a sign-in code";
  }
  if (auth.is<AuthAwaitingActivation>()) return "Waiting for approval";
  if (auth.is<AuthUnauthenticated>()) return signedOutLine(status.signOutReason);
  // The failure pointer may be null here; failureLine handles that.
  if (auth.is<AuthError>()) return failureLine(auth.as<AuthError>().failure.get());
  return signedInLine(status);
}

}  // namespace pellora
