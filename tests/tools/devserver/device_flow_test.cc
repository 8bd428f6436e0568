/*
 * These tests walk through the OAuth device flow against the running server: ask for a code pair,
 * decide on the verification page using the user code, and poll the token endpoint using the
 * device code. Time moves only when a test advances the virtual clock, so polling intervals and
 * expiry are exact to the second. Tests that need other options restart the server before
 * requesting a code. The remaining cases cover malformed requests, escaping on the page and what
 * reaches the log.
 */
#include "devserver_fixture.h"
#include "endpoints.h"

#include <gmock/gmock.h>

#include <regex>

namespace pellora::devserver::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class DevServerDeviceFlowTest : public DevServerTest {
 protected:
  std::string deviceCode;
  std::string userCode;

  // Keeps both halves of one grant: deviceCode is for polling, userCode for the page. Call it
  // after any start, since the codes come from the server running at that moment.
  void requestCode() {
    const auto grant = requestDeviceCode().json();
    deviceCode = grant["device_code"].get<std::string>();
    userCode = grant["user_code"].get<std::string>();
  }
};

TEST_F(DevServerDeviceFlowTest, DeviceAuthorizationAnswersLikeTheRealm) {
  DevServerOptions options;
  options.codeLifetime = 90s;
  options.pollInterval = 3s;
  start(options);

  const auto reply = requestDeviceCode();
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("Content-Type"), "application/json;charset=UTF-8");
  const auto grant = reply.json();
  const auto code = grant["user_code"].get<std::string>();
  // Two groups of four from twenty consonants, without vowels or Y, joined by a dash.
  EXPECT_TRUE(
      std::regex_match(code, std::regex("[BCDFGHJKLMNPQRSTVWXZ]{4}-[BCDFGHJKLMNPQRSTVWXZ]{4}")))
      << code;
  EXPECT_GE(grant["device_code"].get<std::string>().size(), 32u);
  EXPECT_EQ(grant["verification_uri"], server->url("/realms/restaurant/device"));
  EXPECT_EQ(grant["verification_uri_complete"],
            server->url("/realms/restaurant/device?user_code=" + code));
  // Both numbers repeat the options set above, which shows that the reply follows the
  // configuration.
  EXPECT_EQ(grant["expires_in"], 90);
  EXPECT_EQ(grant["interval"], 3);
}

TEST_F(DevServerDeviceFlowTest, PollingBeforeApprovalIsPendingAndPollingTooEarlyIsSlowDown) {
  requestCode();
  clock.advance(5s);
  EXPECT_EQ(pollToken(deviceCode).error(), "authorization_pending");

  // Too early: slow_down, and each one adds 5 seconds to the interval for every later poll.
  clock.advance(2s);
  // Two seconds is under the initial interval of 5, so this poll is refused and the interval grows
  // to 10. The next poll, 10 seconds later, is just on time.
  const auto early = pollToken(deviceCode);
  EXPECT_EQ(early.status, 400u);
  EXPECT_EQ(early.error(), "slow_down");
  clock.advance(10s);
  EXPECT_EQ(pollToken(deviceCode).error(), "authorization_pending");
  clock.advance(9s);
  // 9 is less than 10, so the interval becomes 15; then 14 is less than 15, so it becomes 20, and
  // a wait of 20 is accepted. The gap runs from the previous poll even if that one was refused:
  // counted from the last accepted poll, the 14-second wait would have been 23 seconds and long
  // enough.
  EXPECT_EQ(pollToken(deviceCode).error(), "slow_down");
  clock.advance(14s);
  EXPECT_EQ(pollToken(deviceCode).error(), "slow_down");
  clock.advance(20s);
  EXPECT_EQ(pollToken(deviceCode).error(), "authorization_pending");
}

TEST_F(DevServerDeviceFlowTest, ApprovingOnThePageGivesTheTokensOnce) {
  requestCode();
  const auto page = get(std::string(kVerificationPath) + "?user_code=" + userCode);
  EXPECT_EQ(page.status, 200u);
  EXPECT_THAT(page.body, HasSubstr(userCode));
  EXPECT_THAT(page.body, HasSubstr("<form method=\"post\""));
  EXPECT_THAT(page.body, HasSubstr("value=\"approve\">Approve</button>"));
  EXPECT_THAT(page.body, HasSubstr("value=\"deny\">Deny</button>"));

  // As typed by a person: lower case, no dash.
  std::string typed = userCode;
  // Index 4 is the dash, so "BCDF-GHJK" becomes "BCDFGHJK" before lowering; the page must still
  // find the same grant.
  typed.erase(4, 1);
  std::transform(typed.begin(), typed.end(), typed.begin(), ::tolower);
  EXPECT_EQ(decide(typed, "approve").status, 200u);
  // The refused denial leaves the approval standing, as the successful poll below confirms.
  EXPECT_EQ(decide(userCode, "deny").status, 409u) << "a decision is final";

  clock.advance(5s);
  const auto reply = pollToken(deviceCode);
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("Content-Type"), "application/json;charset=UTF-8");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  const auto tokens = reply.json();
  EXPECT_EQ(tokens["token_type"], "Bearer");
  EXPECT_EQ(tokens["expires_in"], 300);
  EXPECT_EQ(tokens["scope"], "openid profile email");
  for (const char* name : {"access_token", "refresh_token", "id_token"}) {
    const auto token = tokens[name].get<std::string>();
    // A JWT in compact form has three parts separated by two dots; nothing here checks the
    // signature or contents.
    EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2) << name << " is shaped like a JWT";
  }
  EXPECT_NE(tokens["access_token"], tokens["refresh_token"]);

  // Waiting out the interval again means the refusal cannot be put down to polling too early.
  clock.advance(5s);
  EXPECT_EQ(pollToken(deviceCode).error(), "invalid_grant") << "a device code works once";
}

TEST_F(DevServerDeviceFlowTest, DenyingOnThePageGivesAccessDenied) {
  requestCode();
  EXPECT_EQ(decide(userCode, "deny").status, 200u);
  clock.advance(5s);
  const auto reply = pollToken(deviceCode);
  EXPECT_EQ(reply.status, 400u);
  EXPECT_EQ(reply.error(), "access_denied");
}

TEST_F(DevServerDeviceFlowTest, AnExpiredCodeIsExpiredTokenForAWhileAndThenUnknown) {
  DevServerOptions options;
  options.codeLifetime = 20s;
  start(options);
  requestCode();

  // At exactly 20 seconds the code is still pending. The further 6 seconds take it to 26, past its
  // lifetime and also past the 5-second polling interval, so the answer is expired_token and not
  // slow_down.
  clock.advance(20s);
  EXPECT_EQ(pollToken(deviceCode).error(), "authorization_pending") << "expiry is not before";
  clock.advance(6s);
  EXPECT_EQ(pollToken(deviceCode).error(), "expired_token");
  EXPECT_EQ(decide(userCode, "approve").status, 410u) << "too late to approve";

  // An expired code is remembered for a limited time; afterwards it is answered like one that
  // never existed.
  clock.advance(IdentityProvider::kExpiredCodeMemory);
  EXPECT_EQ(pollToken(deviceCode).error(), "invalid_grant");
}

TEST_F(DevServerDeviceFlowTest, AutoApproveGivesTokensAtTheFirstPoll) {
  DevServerOptions options;
  options.autoApprove = true;
  start(options);
  requestCode();
  // No decide call comes before this poll: the option stands in for the person at the page.
  clock.advance(5s);
  EXPECT_EQ(pollToken(deviceCode).status, 200u);
}

TEST_F(DevServerDeviceFlowTest, RefusesWhatTheRealmRefuses) {
  requestCode();
  clock.advance(5s);

  // The device code is a valid one, so only the client id can be the cause of the refusal.
  const auto otherClient =
      postForm(std::string(kTokenPath), {{"grant_type", std::string(kDeviceCodeGrant)},
                                         {"client_id", "someone-else"},
                                         {"device_code", deviceCode}});
  EXPECT_EQ(otherClient.status, 401u);
  EXPECT_EQ(otherClient.error(), "invalid_client");

  const auto password =
      postForm(std::string(kTokenPath), {{"grant_type", "password"}, {"client_id", "pellora"}});
  EXPECT_EQ(password.error(), "unsupported_grant_type");

  // Token requests must be form encoded; JSON is refused as a malformed request.
  const auto json =
      post(std::string(kTokenPath), R"({"grant_type":"refresh_token"})", "application/json");
  EXPECT_EQ(json.status, 400u);
  EXPECT_EQ(json.error(), "invalid_request");

  // A repeated parameter makes the request invalid, rather than the first or last value winning.
  const auto twice =
      post(std::string(kTokenPath),
           "grant_type=refresh_token&client_id=pellora&refresh_token=a&refresh_token=b",
           "application/x-www-form-urlencoded");
  EXPECT_EQ(twice.error(), "invalid_request");

  EXPECT_EQ(pollToken("not-a-device-code").error(), "invalid_grant");
  EXPECT_EQ(get(std::string(kTokenPath)).status, 405u);

  // One scope the server does not offer is enough to refuse the request, although openid alone is
  // fine.
  const auto scope = postForm(std::string(kDeviceAuthorizationPath),
                              {{"client_id", "pellora"}, {"scope", "openid admin"}});
  EXPECT_EQ(scope.error(), "invalid_scope");
}

TEST_F(DevServerDeviceFlowTest, ThePageEscapesWhatItWasSent) {
  // The query decodes to a script element, which must come back as text.
  const auto page = get(std::string(kVerificationPath) + "?user_code=%3Cscript%3Ex%3C%2Fscript%3E");
  EXPECT_EQ(page.status, 200u);
  EXPECT_THAT(page.body, HasSubstr("&lt;script&gt;x&lt;/script&gt;"));
  EXPECT_THAT(page.body, Not(HasSubstr("<script>")));

  // Echoed raw inside a quoted attribute, this value would end the attribute and open a tag. The
  // error page is checked here, where the case above checks the form.
  const auto unknown = decide("\"><b>BCDF-GHJK", "approve");
  EXPECT_EQ(unknown.status, 404u);
  EXPECT_THAT(unknown.body, Not(HasSubstr("<b>")));
}

TEST_F(DevServerDeviceFlowTest, TheLogNeverCarriesACodeOrAToken) {
  const auto grant = requestDeviceCode().json();
  decide(grant["user_code"].get<std::string>(), "approve");
  clock.advance(5s);
  const auto tokens = pollToken(grant["device_code"].get<std::string>()).json();
  // Sends the refresh token in a request too, so the log covers every kind of token request the
  // board makes.
  refresh(tokens["refresh_token"].get<std::string>());

  // Without this, an empty log would let the loops below pass while checking nothing.
  ASSERT_FALSE(log.empty());
  for (const auto& line : log) {
    for (const auto& secret : {grant["device_code"], grant["user_code"], tokens["access_token"],
                               tokens["refresh_token"], tokens["id_token"]}) {
      EXPECT_THAT(line, Not(HasSubstr(secret.get<std::string>())));
    }
  }
}

}  // namespace
}  // namespace pellora::devserver::testing
