/*
 * Checks the value behaviour of the authentication state: equality and hashing, access by variant
 * type, and text forms that keep secrets out. Small factories build tokens and authorizations from
 * recognisable constants, which the equality table compares and the text test searches for. The
 * distinction that runs through the table is that authorizations compare by contents, while tokens
 * and failures compare by object identity.
 */
#include "features/auth/presentation/auth_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pellora {
namespace {

using async::DateTime;

// Distinctive secrets, so a leak into any text form is found by a plain search.
constexpr const char* kAccessToken = "ACCESS-TOKEN-7f3a";
constexpr const char* kRefreshToken = "REFRESH-TOKEN-91bc";
constexpr const char* kIdToken = "ID-TOKEN-c2d4";
constexpr const char* kDeviceCode = "DEVICE-CODE-5e6f";

// Returns a new object with the same contents each time, which is what the table needs to tell
// identity from equal contents.
std::shared_ptr<const AuthTokens> makeTokens() {
  return std::make_shared<const AuthTokens>(kAccessToken, kRefreshToken,
                                            DateTime::local(2026, 3, 14, 13, 0, 0), kIdToken);
}

// The user code goes into two fields, its own and the complete address, so authorizations made
// with different codes differ in both.
DeviceAuthorization makeAuthorization(std::string userCode = "WDJB-MJHT") {
  return {kDeviceCode,
          userCode,
          "https://id.example/device",
          "https://id.example/device?user_code=" + userCode,
          DateTime::local(2026, 3, 14, 12, 10, 0),
          5};
}

TEST(AuthStateTest, EqualityFollowsEachFieldsOwnEqualityAndEqualStatesHashEqual) {
  // Held in variables so that a case can put the same object on both sides. Calling makeTokens()
  // or NetworkFailure::make() twice gives two objects and thus unequal states, while instance()
  // returns one shared object.
  const auto tokens = makeTokens();
  const auto network = NetworkFailure::make();
  struct Case {
    const char* name;
    AuthState a;
    AuthState b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"fieldless variants are single values", AuthLoading{}, AuthLoading{}, true},
      {"different variants", AuthInitial{}, AuthUnauthenticated{}, false},
      {"authorizations equal by value", AuthAwaitingActivation{makeAuthorization()},
       AuthAwaitingActivation{makeAuthorization()}, true},
      {"authorizations differ", AuthAwaitingActivation{makeAuthorization("AAAA-BBBB")},
       AuthAwaitingActivation{makeAuthorization("CCCC-DDDD")}, false},
      {"the same tokens", AuthAuthenticated{tokens}, AuthAuthenticated{tokens}, true},
      {"tokens with identical contents", AuthAuthenticated{makeTokens()},
       AuthAuthenticated{makeTokens()}, false},
      {"the shared DeviceCodeExpiredFailure", AuthError{DeviceCodeExpiredFailure::instance()},
       AuthError{DeviceCodeExpiredFailure::instance()}, true},
      {"separately made NetworkFailures", AuthError{NetworkFailure::make()},
       AuthError{NetworkFailure::make()}, false},
      {"the same NetworkFailure", AuthError{network}, AuthError{network}, true},
      {"different shared failures", AuthError{AccessDeniedFailure::instance()},
       AuthError{TokenRefreshFailure::instance()}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Compared in both directions, so an equality that depends on the order of its operands fails.
    EXPECT_EQ(c.b == c.a, c.equal);
    // Hashes are checked only for equal states; unequal ones are allowed to collide. std::hash is
    // tested beside hashValue because it is what the standard unordered containers use by default.
    if (c.equal) {
      EXPECT_EQ(hashValue(c.a), hashValue(c.b));
      EXPECT_EQ(std::hash<AuthState>{}(c.a), std::hash<AuthState>{}(c.b));
    }
  }
}

TEST(AuthStateTest, VariantsAreToldApartByType) {
  const AuthState initial;
  EXPECT_TRUE(initial.is<AuthInitial>()) << "a state starts as AuthInitial";

  const AuthState awaiting = AuthAwaitingActivation{makeAuthorization()};
  EXPECT_FALSE(awaiting.is<AuthLoading>());
  ASSERT_TRUE(awaiting.is<AuthAwaitingActivation>());
  EXPECT_EQ(awaiting.as<AuthAwaitingActivation>().authorization, makeAuthorization());
  // Asking for the wrong variant throws instead of returning a default, so callers must test with
  // is<>() first. The cast discards the result, as only the exception matters.
  EXPECT_THROW((void)awaiting.as<AuthError>(), std::bad_variant_access);
}

TEST(AuthStateTest, NoTextFormShowsATokenOrTheDeviceCode) {
  const auto tokens = makeTokens();
  const DeviceAuthorization authorization = makeAuthorization();
  const AuthState awaiting = AuthAwaitingActivation{authorization};
  const AuthState authenticated = AuthAuthenticated{tokens};

  // One stream takes all four objects, so a single search covers every operator<<.
  std::ostringstream streamed;
  streamed << *tokens << authorization << awaiting << authenticated;
  // Variants are also printed on their own, outside AuthState, since a test that compares them
  // directly would print them that way.
  const std::vector<std::string> texts = {
      tokens->toString(),
      authorization.toString(),
      awaiting.toString(),
      authenticated.toString(),
      streamed.str(),
      // What a failing assertion would print.
      ::testing::PrintToString(awaiting),
      ::testing::PrintToString(authenticated),
      ::testing::PrintToString(awaiting.as<AuthAwaitingActivation>()),
      ::testing::PrintToString(authenticated.as<AuthAuthenticated>()),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Nine texts times four secrets makes 36 searches. The trace names the text and the message
    // names the secret, so a failure shows which pair leaked.
    for (const char* secret : {kAccessToken, kRefreshToken, kIdToken, kDeviceCode}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
  }

  // What staff need to approve the request is still there.
  const std::string awaitingText = awaiting.toString();
  EXPECT_NE(awaitingText.find("WDJB-MJHT"), std::string::npos);
  // The plain address is also the beginning of the complete one. The trailing comma makes this
  // match only the plain field, so the check cannot be satisfied by the complete address alone.
  EXPECT_NE(awaitingText.find("https://id.example/device,"), std::string::npos);
  EXPECT_NE(awaitingText.find("https://id.example/device?user_code=WDJB-MJHT"), std::string::npos);
}

}  // namespace
}  // namespace pellora
