/*
 * Drives the data source's token poll second by second on a virtual clock and checks when each
 * request goes out, what it carries and how the poll ends. Each poll is wrapped in a task that
 * turns its result or exception into a short text, so one table can hold every outcome. A test
 * starts the poll, lets it reach its wait, advances the clock and pumps the main context until the
 * poll waits again or is done. A second test cancels while a request is still open.
 */
#include "async/gobject_ptr.h"
#include "async/task.h"
#include "data_source_fixture.h"
#include "features/auth/data/auth_reply_format_error.h"
#include "features/auth/domain/auth_exceptions.h"
#include "http/http_error.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace pellora;
using pellora::async::adopt;
using pellora::async::Task;
using pellora::testing::DataSourceFixture;
using pellora::testing::Reply;
using pellora::testing::runUntil;
using pellora::testing::sameSecretText;

namespace {

// The form-encoded body expected of every request, with %3A standing for a colon. The comparison
// is exact, so the order of the fields counts as well.
const std::string kPollBody =
    "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=pellora"
    "&device_code=secret-device-code";

Reply tokens() {
  return Reply::json(
      200, R"({"access_token":"secret-access","refresh_token":"secret-refresh","expires_in":300})");
}
Reply oauthError(const char* code) {
  return Reply::json(400, std::string(R"({"error":")") + code + R"("})");
}

// How the poll ended, as a text free of tokens; the tokens' expiry counts from the poll's start.
Task<std::string> outcomeOf(Task<std::shared_ptr<const AuthTokens>> poll, async::DateTime started) {
  // Catching here keeps exceptions out of the task, so result() gives a text for each of the
  // listed endings. Any other exception still passes through.
  try {
    const std::shared_ptr<const AuthTokens> result = co_await std::move(poll);
    // The expiry counts from the moment of the reply: with a request at second 3 and a lifetime of
    // 300 the text says +303s.
    const auto expiry =
        std::chrono::duration_cast<std::chrono::seconds>(result->expiresAt() - started);
    co_return "tokens expiring at +" + std::to_string(expiry.count()) + "s";
  } catch (const DeviceCodeExpiredException&) {
    co_return "DeviceCodeExpiredException";
  } catch (const AccessDeniedException&) {
    co_return "AccessDeniedException";
  } catch (const AuthCancelledException&) {
    co_return "AuthCancelledException";
  } catch (const http::HttpClientError& error) {
    // An error without a status, such as a refused connection, is written with 0.
    co_return std::string("HttpClientError ") + http::toString(error.kind()) + " " +
        std::to_string(error.status().value_or(0));
  } catch (const AuthReplyFormatError& error) {
    // For a reply that is not an object the member name is empty, so the expected text ends in a
    // space.
    co_return "AuthReplyFormatError " + error.member();
  }
}

}  // namespace

// The poll loop on the virtual clock against a scripted token endpoint. The clock moves one
// second at a time; after each step the loop runs until the poll is back in its wait (a timer is
// pending) or has ended, so every request is seen at the virtual second it went out.
TEST(PollTokenTest, WaitsRequestsAndOutcomes) {
  struct Case {
    const char* name;
    std::int64_t interval;
    std::int64_t expiresIn;  // seconds from the start of the poll
    std::vector<Reply> replies;
    std::vector<int> requestSeconds;  // when the requests reached the server
    std::string outcome;
    std::optional<int> cancelAt = std::nullopt;  // virtual second
    bool cancelledBeforeStart = false;
    bool endpointDown = false;
  };
  // The waits add up to the listed seconds. With interval 5 and two slow_down replies they are 5,
  // 10 and 15, giving requests at 5, 15 and 30. Expiry is tested before a wait and not after it:
  // with a lifetime of 7 the test at second 5 passes, the request at 10 still goes out, and the
  // next test ends the poll. A lifetime of 0 passes the first test because only a later time
  // counts as expired.
  const Case cases[] = {
      {"the first request goes out one interval after the start",
       3,
       600,
       {tokens()},
       {3},
       "tokens expiring at +303s"},
      {"pending keeps the interval",
       5,
       600,
       {oauthError("authorization_pending"), oauthError("authorization_pending"), tokens()},
       {5, 10, 15},
       "tokens expiring at +315s"},
      {"each slow_down adds 5 seconds to every later wait",
       5,
       600,
       {oauthError("slow_down"), oauthError("slow_down"), tokens()},
       {5, 15, 30},
       "tokens expiring at +330s"},
      {"a pending after a slow_down keeps the longer wait",
       5,
       600,
       {oauthError("slow_down"), oauthError("authorization_pending"), tokens()},
       {5, 15, 25},
       "tokens expiring at +325s"},
      {"at the expiry instant the code is still valid",
       5,
       0,
       {tokens()},
       {5},
       "tokens expiring at +305s"},
      {"an expired code sends nothing", 5, -1, {tokens()}, {}, "DeviceCodeExpiredException"},
      {"the code expires between two requests",
       5,
       7,
       {oauthError("authorization_pending")},
       {5, 10},
       "DeviceCodeExpiredException"},
      {"expired_token",
       5,
       600,
       {oauthError("authorization_pending"), oauthError("expired_token")},
       {5, 10},
       "DeviceCodeExpiredException"},
      {"access_denied", 5, 600, {oauthError("access_denied")}, {5}, "AccessDeniedException"},
      {"any other error code passes on",
       5,
       600,
       {oauthError("invalid_client")},
       {5},
       "HttpClientError badResponse 400"},
      {"an error member that is not a text passes on",
       5,
       600,
       {Reply::json(400, R"({"error":42})")},
       {5},
       "HttpClientError badResponse 400"},
      {"an error status without JSON passes on",
       5,
       600,
       {Reply::text(502, "text/html", "<h1>authorization_pending</h1>")},
       {5},
       "HttpClientError badResponse 502"},
      {"a refused connection passes on",
       5,
       600,
       {},
       {},
       "HttpClientError connection 0",
       std::nullopt,
       false,
       true},
      {"a malformed token reply is a type error",
       5,
       600,
       {Reply::json(200, R"({"access_token":"secret-access","expires_in":300})")},
       {5},
       "AuthReplyFormatError refresh_token"},
      {"a success reply that is not an object is a type error",
       5,
       600,
       {Reply::text(200, "text/plain", "secret-access")},
       {5},
       "AuthReplyFormatError "},
      {"cancelled during the first wait: nothing sent",
       5,
       600,
       {tokens()},
       {},
       "AuthCancelledException",
       2},
      {"cancelled during a later wait",
       5,
       600,
       {oauthError("authorization_pending"), tokens()},
       {5},
       "AuthCancelledException",
       7},
      {"cancelled before the poll begins: nothing sent",
       5,
       600,
       {tokens()},
       {},
       "AuthCancelledException",
       std::nullopt,
       true},
      {"the expiry test comes before the cancellation test",
       5,
       -1,
       {tokens()},
       {},
       "DeviceCodeExpiredException",
       std::nullopt,
       true},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSourceFixture f;
    if (!c.replies.empty()) f.server.script(f.tokenPath, c.replies);
    // Nothing listens on this port, so the connection is refused and the error carries no HTTP
    // status.
    const std::string down =
        "http://127.0.0.1:" + std::to_string(pellora::testing::HttpTestServer::closedPort());
    AuthRemoteDataSource refused(std::make_shared<http::HttpClient>(30s, 30s), down + "/device",
                                 down + "/token");
    AuthRemoteDataSource& source = c.endpointDown ? refused : f.source;

    const auto started = f.clock.now();
    const DeviceAuthorization authorization(
        "secret-device-code", "WDJB-MJHT", "https://id.example/device", std::nullopt,
        started + std::chrono::seconds(c.expiresIn), c.interval);
    auto token = adopt(g_cancellable_new());
    if (c.cancelledBeforeStart) g_cancellable_cancel(token.get());

    auto poll = outcomeOf(source.pollToken(authorization, token.get()), started);
    poll.start();
    const auto settle = [&] {
      // No timer is pending while a request is under way, so this keeps pumping until the reply
      // has been handled. A failed ASSERT leaves only the lambda; the check for done after the
      // loop stops the test itself.
      ASSERT_TRUE(runUntil([&] { return poll.done() || f.clock.pendingTimers() > 0; }));
    };
    // Has to come before the clock moves, so that the first wait is in place. Polls that were
    // expired or cancelled from the start end here, without a request.
    settle();
    // The limit of 120 virtual seconds stops a poll that would never end; the longest case here
    // needs 30.
    for (int second = 1; second <= 120 && !poll.done(); ++second) {
      f.clock.advance(1s);
      settle();
      // An empty cancelAt equals no second, so such cases are never cancelled here. With interval
      // 5, second 2 falls in the first wait and second 7 in the one after the request at 5.
      if (c.cancelAt == second) {
        g_cancellable_cancel(token.get());
        // The timer of the interrupted wait may still be pending, and settle would then return at
        // once. Pumping first lets the cancellation reach the poll.
        pellora::testing::pumpMainContext();
        settle();
      }
    }
    ASSERT_TRUE(poll.done());
    EXPECT_EQ(poll.result(), c.outcome);
    // A wait that was cancelled must also take its timer with it.
    EXPECT_EQ(f.clock.pendingTimers(), 0u);

    std::vector<int> seconds;
    for (const auto& request : f.server.requests()) {
      // Requests carry the virtual time, so subtracting the start gives whole seconds to compare
      // with the table.
      seconds.push_back(static_cast<int>(
          std::chrono::duration_cast<std::chrono::seconds>(request.at - started).count()));
      EXPECT_EQ(request.path, f.tokenPath);
      EXPECT_TRUE(sameSecretText(request.body, kPollBody));
    }
    EXPECT_EQ(seconds, c.requestSeconds);
  }
}

// Cancelling while a token request is in flight aborts that request at once.
TEST(PollTokenTest, CancelInFlightAbortsTheRequest) {
  DataSourceFixture f;
  // The server takes the request but never answers, so only the cancellation can end the poll.
  f.server.script(f.tokenPath, {Reply::never()});
  const auto started = f.clock.now();
  const DeviceAuthorization authorization("secret-device-code", "WDJB-MJHT",
                                          "https://id.example/device", std::nullopt, started + 600s,
                                          3);
  auto token = adopt(g_cancellable_new());
  auto poll = outcomeOf(f.source.pollToken(authorization, token.get()), started);
  poll.start();
  f.clock.advance(3s);
  // Waits until the server really holds the request; cancelling earlier could hit the wait or the
  // connecting instead.
  ASSERT_TRUE(runUntil([&] { return f.server.unansweredCount() == 1; }));

  g_cancellable_cancel(token.get());
  // The one-second limit is far below the client's 30-second timeouts, so a poll that merely timed
  // out would not pass.
  ASSERT_TRUE(runUntil([&] { return poll.done(); }, 1s));
  EXPECT_EQ(poll.result(), "AuthCancelledException");
  // The poll's end alone could leave the connection open, so the server's side is checked too.
  EXPECT_TRUE(runUntil([&] { return f.server.unansweredClosedByClient(0); }, 2s));
  EXPECT_EQ(f.clock.pendingTimers(), 0u);
  EXPECT_EQ(f.server.requests().size(), 1u);
}
