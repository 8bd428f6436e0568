/*
 * Checks what the queue channel sends, delivers and logs over a session, from the first frames to
 * the disconnect. Messages published by the server pass through the channel into `broadcasts`, or
 * become console lines when their text cannot be used. The tests also cover server errors,
 * reconnecting after a lost or refused connection, and a missing access token. As sockets run in
 * real time and retries on the virtual clock, a test waits for an event before it advances the
 * clock.
 */
#include "queue_channel_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace pellora;
using namespace pellora::testing;

namespace {

const char* const kBroadcastBody = R"({"preparing":[4,5],"ready":[2],"newlyReadyNumber":2})";

// The parameter type lets callers name just the fields they need; the others keep their defaults.
QueueBroadcast broadcastOf(QueueBroadcast::Fields fields) {
  return QueueBroadcast(std::move(fields));
}

}  // namespace

TEST_F(QueueChannelTest, SessionSendsExactFramesAndLeavingEndsItWithDisconnect) {
  watch();
  ASSERT_TRUE(waitForSubscription(0));
  // Comparing the whole list also proves that nothing else was sent before, between or after the
  // two frames.
  EXPECT_EQ(masked(server.rawFrames(0)),
            (std::vector<std::string>{connectFrame(), kSubscribeFrame}));
  EXPECT_EQ(server.subscriptions(0).at(0).destination, kDestination);

  server.publish(kDestination, kBroadcastBody);
  ASSERT_TRUE(waitFor([&] { return !broadcasts.empty(); }));
  EXPECT_EQ(broadcasts, (std::vector<QueueBroadcast>{broadcastOf(
                            {.preparing = {4, 5}, .ready = {2}, .newlyReadyNumber = 2})}));

  leave();
  // The frames are read after the socket has ended, when no further one can follow the DISCONNECT.
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(0); }));
  EXPECT_EQ(server.rawFrames(0).back(), kDisconnectFrame);
  // The renewal timer went with the session.
  EXPECT_EQ(clock.pendingTimers(), 0u);

  // Coming back: the same object opens a new session.
  watch();
  ASSERT_TRUE(waitForSubscription(1));
  EXPECT_EQ(masked(server.rawFrames(1)),
            (std::vector<std::string>{connectFrame(), kSubscribeFrame}));
  server.publish(kDestination, R"({"ready":[7]})");
  // Two, because the broadcast of the first session is still in the list.
  ASSERT_TRUE(waitFor([&] { return broadcasts.size() == 2; }));
  EXPECT_EQ(broadcasts.back(), broadcastOf({.ready = {7}}));
  EXPECT_TRUE(console.empty());
}

TEST_F(QueueChannelTest, OnlyWellFormedTextMessagesReachTheStreamAndNoneStopsTheNext) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> contentType;
    std::optional<QueueBroadcast> delivered;
    // The start of the console line it causes; empty for none.
    std::string line;
  };
  // There are three outcomes. A text type with a valid body is delivered; a body with a missing or
  // non-text content type is dropped without a line; a text body that cannot be parsed or has the
  // wrong shape gives one line and no broadcast. 1e300 is valid JSON but far beyond any 64-bit
  // integer.
  const std::vector<Case> cases = {
      {"JSON body", kBroadcastBody, "application/json",
       broadcastOf({.preparing = {4, 5}, .ready = {2}, .newlyReadyNumber = 2}), ""},
      {"any text type", R"({"ready":[9]})", "text/plain", broadcastOf({.ready = {9}}), ""},
      {"no content-type", kBroadcastBody, std::nullopt, std::nullopt, ""},
      {"octet-stream", kBroadcastBody, "application/octet-stream", std::nullopt, ""},
      {"not JSON", "preparing: 4, 5", "application/json", std::nullopt,
       "[Queue] Unhandled error: [json.exception.parse_error"},
      {"not an object", "[4, 5]", "application/json", std::nullopt,
       "[Queue] Unhandled error: a queue broadcast must be a JSON object"},
      {"wrongly typed member", R"({"preparing":"4,5"})", "application/json", std::nullopt,
       "[Queue] Unhandled error: \"preparing\" must be an array"},
      {"number out of range", R"({"ready":[1e300]})", "application/json", std::nullopt,
       "[Queue] Unhandled error: element 0 of \"ready\""},
  };
  watch();
  ASSERT_TRUE(waitForSubscription(0));
  // Starts well above the numbers used in the cases and grows by one each time, so a marker cannot
  // be taken for a case's own message or for an earlier marker.
  std::int64_t marker = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    broadcasts.clear();
    console.clear();
    server.publish(kDestination, c.body, c.contentType);
    // A good message behind it shows that the first was handled and the channel goes on.
    ++marker;
    server.publish(kDestination, "{\"preparing\":[" + std::to_string(marker) + "]}");
    // Both messages travel over one connection in order, so once the marker is here the message
    // under test has been dealt with.
    ASSERT_TRUE(waitFor([&] {
      return !broadcasts.empty() &&
             broadcasts.back().preparing() == std::vector<std::int64_t>{marker};
    }));
    // What remains without the marker is what the case itself delivered: one broadcast or none.
    broadcasts.pop_back();
    EXPECT_EQ(broadcasts, c.delivered ? std::vector<QueueBroadcast>{*c.delivered}
                                      : std::vector<QueueBroadcast>{});
    if (c.line.empty()) {
      EXPECT_TRUE(console.empty());
    } else {
      ASSERT_EQ(console.size(), 1u);
      // Compares the start alone, so the rows need not repeat the full wording of a parser or
      // range message.
      EXPECT_EQ(console[0].substr(0, c.line.size()), c.line);
    }
  }
  // No bad message caused a reconnection or ended the stream.
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_FALSE(streamDone);
}

TEST_F(QueueChannelTest, ErrorsBecomeOneConsoleLineEachAndTheSessionGoesOn) {
  watch();
  ASSERT_TRUE(waitForSubscription(0));
  // The text logged is the body, "try later", and not the "overloaded" header.
  server.sendError("overloaded", "try later");
  // An ERROR frame without a content type has no text body.
  server.sendRaw(std::string("ERROR\nmessage:bare\n\nignored body") + '\0');
  server.publish(kDestination, R"({"ready":[3]})");
  // The broadcast was sent behind both errors, so their lines must be in the console when it
  // arrives.
  ASSERT_TRUE(waitFor([&] { return !broadcasts.empty(); }));
  EXPECT_EQ(console, (std::vector<std::string>{"[Queue] STOMP error: try later",
                                               "[Queue] STOMP error: null"}));
  EXPECT_EQ(broadcasts, (std::vector<QueueBroadcast>{broadcastOf({.ready = {3}})}));

  // A socket that cannot be opened: one line per attempt, every 5 s.
  console.clear();
  leave();
  channel = makeChannel(Server::refusedUrl());
  watch();
  ASSERT_TRUE(waitFor([&] { return console.size() == 1; }));
  const std::string prefix = "[Queue] WebSocket error: ";
  EXPECT_EQ(console[0].substr(0, prefix.size()), prefix);
  // Something must follow the prefix, but its wording depends on the system and is left open.
  EXPECT_GT(console[0].size(), prefix.size());
  advance(4999ms);
  EXPECT_EQ(console.size(), 1u);
  advance(1ms);
  // The retry starts at exactly 5000 ms of virtual time, but its failure comes back in real time
  // and has to be awaited.
  ASSERT_TRUE(waitFor([&] { return console.size() == 2; }));
}

TEST_F(QueueChannelTest, LinesGoToStandardErrorAndNothingElseDoes) {
  // Built without a line writer, unlike the fixture's channels, so the default output is what gets
  // tested.
  channel = std::make_shared<QueueDisplayRemoteDataSource>(auth, tokenStore, server.url());
  ::testing::internal::CaptureStderr();
  watch();
  const bool subscribed = waitForSubscription(0);
  server.sendError("overloaded", "try later");
  server.publish(kDestination, R"({"preparing":"4,5"})");
  server.publish(kDestination, R"({"ready":[3]})");
  // Kept for later, as an ASSERT here could return before the capture is ended.
  const bool delivered = waitFor([&] { return !broadcasts.empty(); });
  leave();
  // Waits inside the capture, so output written while disconnecting would be caught too.
  waitFor([&] { return !server.isOpen(0); });
  const std::string output = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(subscribed && delivered);
  EXPECT_EQ(output,
            "[Queue] STOMP error: try later\n"
            "[Queue] Unhandled error: \"preparing\" must be an array of numbers, not string\n");
}

TEST_F(QueueChannelTest, ReconnectsFiveSecondsAfterTheServerClosesWithTheSameToken) {
  watch();
  ASSERT_TRUE(waitForSubscription(0));
  // The renewal timer is already counted here, so exactly one more means the reconnection.
  const std::size_t timers = clock.pendingTimers();
  // A normal closure by the server still leads to a reconnection, because the listener has not
  // left.
  server.close(1000);
  // The client has seen the close once its reconnection is scheduled.
  ASSERT_TRUE(waitFor([&] { return clock.pendingTimers() == timers + 1; }));
  advance(4999ms);
  EXPECT_EQ(server.connectionCount(), 1u);
  advance(1ms);
  ASSERT_TRUE(waitForSubscription(1));
  EXPECT_EQ(masked(server.rawFrames(1)),
            (std::vector<std::string>{connectFrame(), kSubscribeFrame}));
  EXPECT_TRUE(console.empty());
  // The clock has moved 5 s in all, far short of the renewal due after 8 min, so the same token is
  // used again.
  EXPECT_EQ(renewals(), 0u);
}

TEST_F(QueueChannelTest, WithoutAnAccessTokenNothingConnectsAndTheStreamStaysOpen) {
  forget("auth_access_token");
  watch();
  // Nothing signals that a connection will not come, so the test gives it 300 ms of real time.
  EXPECT_FALSE(runUntil([&] { return server.connectionCount() > 0; }, 300ms));
  advance(30min);
  EXPECT_EQ(renewals(), 0u);
  // No timer at all: the channel does not poll for a token, and the stream stays open without
  // data.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_FALSE(streamDone);
  EXPECT_TRUE(console.empty());
}
