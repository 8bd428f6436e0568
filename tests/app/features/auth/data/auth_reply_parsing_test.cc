/*
 * Feeds the data source well-formed and malformed JSON replies and checks either the values read
 * from them or the member named in the AuthReplyFormatError. Device replies go through the helper
 * requestDeviceCode, which turns result or error into an Outcome; token replies go through a
 * refresh. Values in the replies contain the text "secret", so that searching an error message for
 * that word shows whether reply content leaked into it. Each table row gets a fixture of its own,
 * so scripted replies do not carry over.
 */
#include "data_source_fixture.h"
#include "features/auth/data/auth_reply_format_error.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using namespace pellora;
using pellora::testing::DataSourceFixture;
using pellora::testing::Reply;
using pellora::testing::runTask;

namespace {

// What a reply became: the value, or the member that made it a malformed reply.
struct Outcome {
  // Exactly one of the two members is set when requestDeviceCode returns.
  std::optional<DeviceAuthorization> authorization;
  // Empty text means that the reply as a whole was malformed, which is not the same as nullopt,
  // meaning that it was accepted.
  std::optional<std::string> malformedMember;
};

// Only AuthReplyFormatError becomes an Outcome; another exception leaves the helper and fails the
// test.
Outcome requestDeviceCode(DataSourceFixture& f, const Reply& reply) {
  f.server.script(f.devicePath, {reply});
  try {
    return {runTask(f.source.requestDeviceCode()), std::nullopt};
  } catch (const AuthReplyFormatError& error) {
    // Every value in these replies contains "secret"; none may reach the message.
    EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.member();
    return {std::nullopt, error.member()};
  }
}

// Holds the three required texts but no expires_in. The added members have to start with a comma
// or be empty: deviceReply("") is still valid JSON, and the row "no expires_in" relies on that.
std::string deviceReply(const std::string& members) {
  return R"({"device_code": "secret-dc", "user_code": "secret-uc",)"
         R"( "verification_uri": "secret-uri")" +
         members + "}";
}

}  // namespace

TEST(AuthReplyParsingTest, DeviceAuthorizationReplies) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> complete;  // verificationUriComplete
    std::int64_t expiresIn;               // seconds after the reply was read
    // The default of 5 applies when the member is absent or null, not when it is 0: an interval of
    // 0.5 is cut to 0 and stays 0.
    std::int64_t interval;
  };
  // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, not -3. A negative lifetime
  // is accepted and yields an expiry before the current time. Unknown members such as "extra" are
  // ignored.
  const Case cases[] = {
      {"every member",
       Reply::json(200, deviceReply(R"(, "verification_uri_complete": "secret-full",)"
                                    R"( "expires_in": 600, "interval": 3, "extra": [1])")),
       "secret-full", 600, 3},
      {"no interval, no complete address", Reply::json(200, deviceReply(R"(, "expires_in": 600)")),
       std::nullopt, 600, 5},
      {"null interval and complete address",
       Reply::json(200, deviceReply(R"(, "expires_in": 600, "interval": null,)"
                                    R"( "verification_uri_complete": null)")),
       std::nullopt, 600, 5},
      {"fractions are dropped",
       Reply::json(200, deviceReply(R"(, "expires_in": 2.9, "interval": 2.9)")), std::nullopt, 2,
       2},
      {"toward zero", Reply::json(200, deviceReply(R"(, "expires_in": -2.9, "interval": 0.5)")),
       std::nullopt, -2, 0},
      {"media type with parameters",
       Reply::text(200, "application/json;charset=UTF-8", deviceReply(R"(, "expires_in": 600)")),
       std::nullopt, 600, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSourceFixture f;
    const Outcome outcome = requestDeviceCode(f, c.reply);
    // Fatal, because the next statement dereferences the authorization, which is empty for a
    // malformed reply.
    ASSERT_FALSE(outcome.malformedMember) << *outcome.malformedMember;
    // The expiry can be compared exactly because the fixture's clock is not advanced between the
    // request and this line.
    EXPECT_EQ(*outcome.authorization,
              DeviceAuthorization("secret-dc", "secret-uc", "secret-uri", c.complete,
                                  f.clock.now() + std::chrono::seconds(c.expiresIn), c.interval));
  }
}

TEST(AuthReplyParsingTest, MalformedDeviceAuthorizationRepliesAreTypeErrors) {
  struct Case {
    const char* name;
    Reply reply;
    const char* member;  // "" for the reply itself
  };
  // A number can fail at several points. 9223372036854775808 is one more than a signed 64-bit
  // integer holds; 9223372036854775807 fits, but adding it to the current time overflows; 1e12
  // seconds fits as well but is over 31,000 years. The text/plain row carries a body that would be
  // accepted as JSON, so it is the media type that gets it rejected.
  const Case cases[] = {
      {"no device_code",
       Reply::json(200, R"({"user_code": "secret", "verification_uri": "secret",)"
                        R"( "expires_in": 600})"),
       "device_code"},
      {"null verification_uri",
       Reply::json(200, R"({"device_code": "secret", "user_code": "secret",)"
                        R"( "verification_uri": null, "expires_in": 600})"),
       "verification_uri"},
      {"user_code a number",
       Reply::json(200, R"({"device_code": "secret", "user_code": 1234,)"
                        R"( "verification_uri": "secret", "expires_in": 600})"),
       "user_code"},
      {"complete address an object",
       Reply::json(200, deviceReply(R"(, "expires_in": 600, "verification_uri_complete": {})")),
       "verification_uri_complete"},
      {"no expires_in", Reply::json(200, deviceReply("")), "expires_in"},
      {"expires_in a text", Reply::json(200, deviceReply(R"(, "expires_in": "600")")),
       "expires_in"},
      {"expires_in a boolean", Reply::json(200, deviceReply(R"(, "expires_in": true)")),
       "expires_in"},
      {"interval a text", Reply::json(200, deviceReply(R"(, "expires_in": 600, "interval": "5")")),
       "interval"},
      {"interval past 64 bits",
       Reply::json(200, deviceReply(R"(, "expires_in": 600, "interval": 9223372036854775808)")),
       "interval"},
      {"interval 1e19", Reply::json(200, deviceReply(R"(, "expires_in": 600, "interval": 1e19)")),
       "interval"},
      {"expires_in at the 64-bit limit overflows the expiry",
       Reply::json(200, deviceReply(R"(, "expires_in": 9223372036854775807)")), "expires_in"},
      {"expires_in below the 64-bit range",
       Reply::json(200, deviceReply(R"(, "expires_in": -9223372036854775808)")), "expires_in"},
      {"expires_in as unsigned 64 bits",
       Reply::json(200, deviceReply(R"(, "expires_in": 18446744073709551615)")), "expires_in"},
      {"expires_in 1e300", Reply::json(200, deviceReply(R"(, "expires_in": 1e300)")), "expires_in"},
      {"expiry past the year 9999", Reply::json(200, deviceReply(R"(, "expires_in": 1e12)")),
       "expires_in"},
      {"an array", Reply::json(200, R"(["secret"])"), ""},
      {"a JSON text", Reply::json(200, R"("secret")"), ""},
      {"an empty JSON body", Reply::json(200, ""), ""},
      {"broken JSON", Reply::json(200, R"({"device_code": "secret")"), ""},
      {"not JSON at all", Reply::text(200, "text/plain", deviceReply(R"(, "expires_in": 600)")),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSourceFixture f;
    // Comparing optionals catches an accepted reply too: its nullopt differs from the "" expected
    // for a reply that is malformed as a whole.
    EXPECT_EQ(requestDeviceCode(f, c.reply).malformedMember, std::optional<std::string>(c.member));
  }
}

// Token replies go through the one reader of the poll and the refresh; the refresh reaches it
// with a single request.
TEST(AuthReplyParsingTest, TokenReplies) {
  struct Case {
    const char* name;
    std::string reply;
    const char* malformedMember;  // nullptr when the reply is good
    // Read only for good replies, like expiresIn; the malformed rows fill in false and 0.
    bool hasIdToken;
    std::int64_t expiresIn;
  };
  // Members are looked up at the top level, so the nested object counts as lacking access_token,
  // the member its row expects. The reply 42 is valid JSON but not an object, which gives the
  // empty member name. An expires_in of 9.99 is cut to 9.
  const Case cases[] = {
      {"every member",
       R"({"access_token":"secret-a","refresh_token":"secret-r","id_token":"secret-i",)"
       R"("expires_in":300,"token_type":"Bearer"})",
       nullptr, true, 300},
      {"no id_token", R"({"access_token":"secret-a","refresh_token":"secret-r","expires_in":300})",
       nullptr, false, 300},
      {"null id_token",
       R"({"access_token":"secret-a","refresh_token":"secret-r","id_token":null,"expires_in":9.99})",
       nullptr, false, 9},
      {"no refresh_token", R"({"access_token":"secret-a","expires_in":300})", "refresh_token",
       false, 0},
      {"access_token a number", R"({"access_token":7,"refresh_token":"secret-r","expires_in":300})",
       "access_token", false, 0},
      {"id_token an array",
       R"({"access_token":"secret-a","refresh_token":"secret-r","id_token":["secret-i"],)"
       R"("expires_in":300})",
       "id_token", false, 0},
      {"null expires_in",
       R"({"access_token":"secret-a","refresh_token":"secret-r","expires_in":null})", "expires_in",
       false, 0},
      {"expires_in -1e300",
       R"({"access_token":"secret-a","refresh_token":"secret-r","expires_in":-1e300})",
       "expires_in", false, 0},
      {"an object nested one level too deep",
       R"({"token":{"access_token":"secret-a","refresh_token":"secret-r","expires_in":300}})",
       "access_token", false, 0},
      {"a number", "42", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSourceFixture f;
    f.server.script(f.tokenPath, {Reply::json(200, c.reply)});
    try {
      const auto tokens = runTask(f.source.refreshToken("secret-refresh"));
      // Reached when the reply was accepted. A row that expected a malformed member ends the test
      // here, so the rows after it do not run.
      ASSERT_EQ(c.malformedMember, nullptr) << "reply accepted";
      EXPECT_TRUE(tokens->accessToken() == "secret-a");
      EXPECT_TRUE(tokens->refreshToken() == "secret-r");
      EXPECT_EQ(tokens->idToken().has_value(), c.hasIdToken);
      // A missing id_token and a null one both come out as no value, so the text is compared just
      // for the row that has one.
      if (c.hasIdToken) {
        EXPECT_TRUE(tokens->idToken() == "secret-i");
      }
      EXPECT_EQ(tokens->expiresAt(), f.clock.now() + std::chrono::seconds(c.expiresIn));
    } catch (const AuthReplyFormatError& error) {
      // The counterpart for a rejected reply: the check comes first because the next line compares
      // against malformedMember, which must not be null there.
      ASSERT_NE(c.malformedMember, nullptr) << "rejected for " << error.member();
      EXPECT_EQ(error.member(), c.malformedMember);
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
    }
  }
}
