/*
 * Checks when the client connects again after a session ends or an opening fails. The timers run
 * on the virtual clock: a test advances to 1 ms before the expected moment, sees that nothing
 * happened, then advances the last millisecond and waits in real time for the network to follow.
 * Scripted draws make the random waits exact. Failures are counted by "websocket error" events or
 * by the handshakes the server refused.
 */
#include "stomp_client_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using pellora::stomp::StompConfig;
using pellora::stomp::testing::kConnectFrame;
using pellora::stomp::testing::kSubscribeFrame;
using pellora::stomp::testing::masked;
using pellora::stomp::testing::StompClientTest;
using pellora::testing::pumpMainContext;
using Server = pellora::testing::StompTestServer;

TEST_F(StompClientTest, ReconnectsFiveSecondsAfterAnyCloseWithTheSameToken) {
  struct Case {
    const char* name;
    std::function<void(Server&)> end;
    std::vector<std::string> reported;
  };
  const std::vector<Case> cases = {
      {"close frame", [](Server& s) { s.close(1000); }, {"websocket close 1000"}},
      {"dropped connection", [](Server& s) { s.drop(); }, {"websocket close 0"}},
      {"ERROR, then close",
       [](Server& s) {
         s.sendError("overloaded", "try later");
         s.close(1011);
       },
       {"stomp error: overloaded", "websocket close 1011"}},
  };
  start();
  ASSERT_TRUE(waitForSubscription(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is also the index the next connection will get: with one connection so far, the
    // reconnection is number 1.
    const std::size_t next = server.connectionCount();
    events.clear();
    c.end(server);
    // The reports must be in before the clock moves; otherwise the reconnect timer might not be
    // set yet when the 4999 ms pass.
    ASSERT_TRUE(waitFor([&] { return events.size() == c.reported.size(); }));
    EXPECT_EQ(events, c.reported);
    EXPECT_FALSE(client->connected());
    clock.advance(4999ms);
    pumpMainContext();
    EXPECT_EQ(server.connectionCount(), next);
    clock.advance(1ms);
    ASSERT_TRUE(waitForSubscription(next));
    // The subscription counter starts again on every connection.
    EXPECT_EQ(masked(server.rawFrames(next).at(0)), kConnectFrame);
    EXPECT_EQ(server.rawFrames(next).at(1), kSubscribeFrame);
  }
}

// Draws that give known waits: 0 is half the wait, just under 1 all of it.
pellora::stomp::ReconnectBackoff::Random scripted(std::vector<double> draws, int& used) {
  // at() throws when the client draws more often than the script allows. The counter is held by
  // reference, so it must outlive the client's use of the callback.
  return [draws = std::move(draws), &used] { return draws.at(used++); };
}

TEST_F(StompClientTest, RetriesFailedOpeningsAfterFiveSecondsThenBacksOffUntilDeactivated) {
  // 5 s, then each wait doubles up to 30 s and is drawn between its half and all of it.
  // The last draw is for the wait after the last failure, which deactivation cancels.
  const std::vector<double> draws = {0.0, 0.5, 0.9999999, 0.0, 0.5, 0.5};
  // Each draw picks a point between half the ceiling and all of it. With a ceiling of 20 s, 0.5
  // gives 10 s + 5 s = 15 s; with 30 s, 0.9999999 gives 29999.9985 ms, cut to 29999 ms. The draws
  // lag one place behind the waits, as the first wait needs none.
  const std::vector<std::chrono::milliseconds> waits = {5000ms,  5000ms,  15000ms,
                                                        29999ms, 15000ms, 22500ms};
  const std::string urls[] = {Server::refusedUrl(), server.url("/no-websocket-here")};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    events.clear();
    int used = 0;
    StompConfig settings = config(url);
    settings.reconnectRandom = scripted(draws, used);
    start(settings);
    ASSERT_TRUE(waitFor([&] { return count("websocket error") == 1; }));
    for (std::size_t i = 0; i < waits.size(); ++i) {
      SCOPED_TRACE("wait " + std::to_string(i));
      clock.advance(waits[i] - 1ms);
      pumpMainContext();
      // The failure before the loop counts as well, so wait i begins with i + 1 errors.
      EXPECT_EQ(count("websocket error"), i + 1) << "too early";
      clock.advance(1ms);
      ASSERT_TRUE(waitFor([&] { return count("websocket error") == i + 2; }));
    }
    // The first wait draws nothing: one drop reconnects at the same moment on every board.
    EXPECT_EQ(used, static_cast<int>(waits.size()));
    client->deactivate();
    // Twice the longest wait, so a retry that was still pending would show.
    clock.advance(60s);
    pumpMainContext();
    // A socket that never opened is no close, and nothing runs after deactivation.
    EXPECT_EQ(events, std::vector<std::string>(waits.size() + 1, "websocket error"));
  }
  EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(StompClientTest, ASessionThatReachedConnectedIsRetriedFiveSecondsAfterItEndsAgain) {
  int used = 0;
  StompConfig settings = config();
  settings.reconnectRandom = scripted({0.5, 0.5, 0.5}, used);
  start(settings);
  ASSERT_TRUE(waitForSubscription(0));
  // Runs one wait that must end in a refused handshake; refused is the total expected after it. It
  // returns the result so that the caller can assert on it and stop the test.
  const auto refusedAfter = [&](std::chrono::milliseconds wait, std::size_t refused) {
    clock.advance(wait - 1ms);
    pumpMainContext();
    EXPECT_EQ(server.refusedHandshakeCount(), refused - 1) << "too early";
    clock.advance(1ms);
    return waitFor([&] { return server.refusedHandshakeCount() == refused; });
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t connections = server.connectionCount();
    const std::size_t refused = server.refusedHandshakeCount();
    // Starts the script again, so both rounds have the same waits. If reaching CONNECTED did not
    // restart the backoff, the second round would not begin with 5000 ms.
    used = 0;
    server.refuseHandshakes(503);
    server.drop();
    ASSERT_TRUE(waitFor([&] { return !client->connected(); }));
    ASSERT_TRUE(refusedAfter(5000ms, refused + 1));
    // Second wait: the ceiling is 10 s, and a draw of 0.5 gives 5 s + 2.5 s.
    ASSERT_TRUE(refusedAfter(7500ms, refused + 2));
    server.acceptHandshakes();
    // Third wait: the ceiling is 20 s, and a draw of 0.5 gives 10 s + 5 s. The server accepts
    // again by now, so this attempt succeeds.
    clock.advance(15000ms);
    ASSERT_TRUE(waitForSubscription(connections));
    EXPECT_EQ(used, 2);
  }
}

TEST_F(StompClientTest, WithoutALongerWaitEveryRetryComesAfterFiveSeconds) {
  StompConfig settings = config(Server::refusedUrl());
  settings.longestReconnectDelay = 0ms;
  // A draw would throw here, since a fixed wait has no use for one.
  settings.reconnectRandom = []() -> double { throw std::logic_error("drew a wait"); };
  start(settings);
  ASSERT_TRUE(waitFor([&] { return count("websocket error") == 1; }));
  for (std::size_t attempt = 2; attempt <= 6; ++attempt) {
    clock.advance(4999ms);
    pumpMainContext();
    EXPECT_EQ(count("websocket error"), attempt - 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return count("websocket error") == attempt; }));
  }
}
