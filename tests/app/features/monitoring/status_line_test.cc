/*
 * Checks the wording of the status line, with one table row for each situation of the board. Each
 * row builds a BoardStatus by hand and passes it to statusLine(), so no provider, socket or timer
 * takes part. The tokens and the device code carry recognisable text, and every resulting line is
 * searched for it after the exact comparison.
 */
#include "features/monitoring/presentation/status_line.h"

#include "features/auth/domain/auth_failure.h"
#include "features/auth/domain/auth_tokens.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using Feed = BoardStatus::Feed;

TEST(StatusLineTest, SaysWhatTheBoardShowsInOneLineOfPlainEnglish) {
  // The clock is const and stands still; here it only supplies the expiry times of the tokens and
  // of the code.
  const pellora::testing::VirtualClock clock(async::DateTime::local(2026, 3, 14, 14, 5, 30));
  // Each of the three token strings contains "secret", so one search finds whichever of them
  // leaks.
  const auto tokens = std::make_shared<const AuthTokens>("secret-access", "secret-refresh",
                                                         clock.now() + 1h, "secret-id");
  const DeviceAuthorization authorization{
      "secret-device-code",        "WDJB-MJHT",
      "https://id.example/device", "https://id.example/device?user_code=WDJB-MJHT",
      clock.now() + 10min,         5};
  const AuthState signedIn = AuthAuthenticated{tokens};
  // Built as local time, the same way the expected text reads, so the rows hold in any time zone.
  // Single digits are padded: at(9, 30) has to appear as "09:30".
  const auto at = [](int hour, int minute) {
    return async::DateTime::local(2026, 3, 14, hour, minute);
  };
  // Fields that a row leaves out keep their defaults, and some rows test just that. AuthLoading
  // reads as restoring only with `starting` set, otherwise as requesting a code; signed in without
  // a feed value reads as connecting; signed out without a reason reads as no stored session.
  const struct {
    const char* name;
    BoardStatus status;
    const char* line;
  } cases[] = {
      {"initial", {.auth = AuthInitial{}, .starting = true}, "Starting"},
      {"restoring",
       {.auth = AuthLoading{}, .starting = true},
       "Starting: restoring the stored session"},
      {"asking for a code", {.auth = AuthLoading{}}, "Requesting a sign-in code"},
      {"code shown", {.auth = AuthAwaitingActivation{authorization}}, "Waiting for approval"},
      {"connecting", {.auth = signedIn}, "Signed in, connecting"},
      {"live", {.auth = signedIn, .feed = Feed::live}, "Signed in, live"},
      {"lost",
       {.auth = signedIn, .feed = Feed::lost, .lostSince = at(14, 5), .lastUpdate = at(14, 2)},
       "Connection lost since 14:05, last update 14:02"},
      {"lost before any broadcast",
       {.auth = signedIn, .feed = Feed::lost, .lostSince = at(9, 30)},
       "Connection lost since 09:30, no update yet"},
      {"ended by the provider",
       {.auth = AuthUnauthenticated{}, .signOutReason = SignOutReason::endedByIdentityProvider},
       "Signed out: session ended by the identity provider"},
      {"signed out on the board",
       {.auth = AuthUnauthenticated{}, .signOutReason = SignOutReason::signedOutOnBoard},
       "Signed out: signed out on the board"},
      {"nothing stored", {.auth = AuthUnauthenticated{}}, "Signed out: no stored session"},
      {"network",
       {.auth = AuthError{NetworkFailure::make()}},
       "Sign-in failed: the identity provider cannot be reached"},
      {"expired code",
       {.auth = AuthError{DeviceCodeExpiredFailure::instance()}},
       "Sign-in failed: the code expired before it was approved"},
      {"refused",
       {.auth = AuthError{AccessDeniedFailure::instance()}},
       "Sign-in failed: the request was refused at the identity provider"},
      {"renewal",
       {.auth = AuthError{TokenRefreshFailure::instance()}},
       "Sign-in failed: the session could not be renewed"},
      {"keyring",
       {.auth = AuthError{StorageFailure::make()}},
       "Sign-in failed: the keyring cannot be used"},
      {"unknown",
       {.auth = AuthError{UnknownFailure::make()}},
       "Sign-in failed: unexpected answer from the identity provider"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The status goes in whole, tokens and codes included, so leaving them out is up to
    // statusLine().
    const std::string line = statusLine(c.status);
    EXPECT_EQ(line, c.line);
    // systemd takes one line; and no token or code, whatever the state holds.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // "WDJB" finds the user code alone or within the longer address, and "user_code" finds that
    // address by its query. Plain "code" could not be searched for, since proper lines such as
    // "Requesting a sign-in code" contain it.
    for (const char* secret : {"secret", "WDJB", "user_code"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
}  // namespace pellora
