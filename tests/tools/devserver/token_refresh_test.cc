/*
 * Checks how long tokens from a sign-in stay usable: a refresh token until it is renewed or left
 * idle, an access token for the configured lifetime. Expiry is tested by moving the fixture's
 * virtual clock, so limits can be hit to the second without waiting.
 */
#include "devserver_fixture.h"
#include "endpoints.h"

namespace pellora::devserver::testing {
namespace {

using namespace std::chrono_literals;

using DevServerTokenRefreshTest = DevServerTest;

TEST_F(DevServerTokenRefreshTest, RefreshTokensRotateAndAnOldOneIsRefused) {
  const auto first = signIn();
  const auto oldRefreshToken = first["refresh_token"].get<std::string>();

  const auto renewed = refresh(oldRefreshToken);
  ASSERT_EQ(renewed.status, 200u);
  EXPECT_EQ(renewed.header("Content-Type"), "application/json;charset=UTF-8");
  const auto second = renewed.json();
  EXPECT_NE(second["access_token"], first["access_token"]);
  EXPECT_NE(second["refresh_token"], first["refresh_token"]);
  EXPECT_EQ(second["session_state"], first["session_state"]) << "the same sign-in goes on";

  const auto reused = refresh(oldRefreshToken);
  EXPECT_EQ(reused.status, 400u);
  EXPECT_EQ(reused.error(), "invalid_grant");

  EXPECT_EQ(refresh(second["refresh_token"].get<std::string>()).status, 200u)
      << "the refused reuse leaves the newest token working";
}

TEST_F(DevServerTokenRefreshTest, AnIdleRefreshTokenExpires) {
  const auto tokens = signIn();
  // One second past the idle limit of 30 min.
  clock.advance(30min + 1s);
  EXPECT_EQ(refresh(tokens["refresh_token"].get<std::string>()).error(), "invalid_grant");
}

TEST_F(DevServerTokenRefreshTest, AccessTokensLiveAsLongAsConfigured) {
  DevServerOptions options;
  options.tokenLifetime = 60s;
  // The sign-in has to follow this start, since the token must come from the server with the 60 s
  // lifetime.
  start(options);
  const auto tokens = signIn();
  EXPECT_EQ(tokens["expires_in"], 60);
  const auto token = tokens["access_token"].get<std::string>();

  // The limit itself still counts as valid: at exactly 60 s the token connects, and at 61 s it is
  // refused as expired.
  clock.advance(60s);
  auto accepted = connectPeer(token);
  EXPECT_TRUE(accepted->waitFor("CONNECTED"));

  clock.advance(1s);
  auto refused = connectPeer(token);
  const auto error = refused->waitFor("ERROR");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->header("message"), "Access token expired");
  EXPECT_TRUE(refused->waitUntilClosed());
}

}  // namespace
}  // namespace pellora::devserver::testing
