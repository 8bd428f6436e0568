#pragma once

#include "async/date_time.h"
#include "features/auth/presentation/auth_state.h"

#include <optional>
#include <string>

namespace pellora {

// Why the board is signed out, as far as the board knows.
enum class SignOutReason {
  // Started without a usable stored session.
  noStoredSession,
  // Signed out from the board's own dialog.
  signedOutOnBoard,
  // The identity provider refused the refresh token for good.
  endedByIdentityProvider,
};

// What the board shows, for the one line that systemd keeps (STATUS=).
struct BoardStatus {
  AuthState auth{};
  // The stored session is still being restored (the loading state of the start).
  bool starting = false;
  SignOutReason signOutReason = SignOutReason::noStoredSession;
  // The feed as the board shows it: `lost` once the connection notice shows, `live` while the
  // feed is live and during the short break before the notice, `connecting` before the feed was
  // ever live.
  enum class Feed { connecting, live, lost };
  Feed feed = Feed::connecting;
  // When the feed went down (for `lost`).
  std::optional<async::DateTime> lostSince{};
  // When the last broadcast arrived.
  std::optional<async::DateTime> lastUpdate{};
};

// Plain English for operators, never localized, and never with a token or a code in it:
// "Waiting for approval", "Signed in, live", "Connection lost since 14:05, last update 14:02",
// "Signed out: session ended by the identity provider". Times are local hours and minutes.
std::string statusLine(const BoardStatus& status);

}  // namespace pellora
