/*
 * Checks the edge of token expiry on the virtual clock: a set made to last 60 seconds is still
 * valid at second 60 exactly and expired one microsecond later.
 */
#include "features/auth/domain/auth_tokens.h"

#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pellora {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

TEST(AuthTokensTest, ExpiresOnlyOnceTheClockIsStrictlyPastExpiresAt) {
  testing::VirtualClock clock;
  const AuthTokens tokens("access", "refresh", clock.now() + seconds(60), std::nullopt);

  EXPECT_FALSE(tokens.isExpired());
  clock.advance(seconds(60));
  EXPECT_FALSE(tokens.isExpired()) << "at expiresAt itself the set is still valid";
  clock.advance(microseconds(1));
  EXPECT_TRUE(tokens.isExpired());
}

}  // namespace
}  // namespace pellora
