/*
 * Feeds the client broken input, and callbacks that throw, and checks what it survives on the same
 * connection. A frame that can be told apart from its neighbours but not used is skipped, and the
 * session goes on. When the client cannot find where a frame ends, it closes with 1002 and
 * reconnects after the first wait. A good message sent afterwards shows that the subscription
 * still works.
 */
#include "stomp_client_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using pellora::stomp::StompFrame;
using pellora::stomp::testing::kDestination;
using pellora::stomp::testing::StompClientTest;
using Server = pellora::testing::StompTestServer;

TEST_F(StompClientTest, BadFramesAreSkippedAndLaterMessagesStillArrive) {
  start();
  ASSERT_TRUE(waitForSubscription());
  // The s suffix keeps the NUL bytes inside these literals; a NUL is what ends a STOMP frame.
  server.sendBinary("\xff\xfe\x01 binary garbage\0"s);
  server.sendRaw("\x01\x02 garbage\0"s);
  server.sendRaw("MESSAGE\nsubscription:sub-0\ncontent-type:text/plain\nbroken header\n\nx\0"s);
  server.sendRaw("MESSAGE\nsubscription:sub-0\ncontent-type:text/plain\nnote:\\t\n\nx\0"s);
  server.sendRaw("PING\n\n\0"s);
  server.sendRaw(Server::messageFrame("sub-9", kDestination, "unknown subscription", "text/plain"));
  server.sendError("bad frame", "details");
  server.publish(kDestination, "still here", "text/plain");
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<std::string>{"still here"}));
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "stomp error: bad frame"}));
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_TRUE(server.isOpen());
}

TEST_F(StompClientTest, AFrameTheClientCannotFollowEndsTheConnectionAndTheNextOneWorks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t pieceSize;
  };
  // In the first case no NUL follows, so the frame grows past 1 MiB without ending. In the second,
  // the 40 counted bytes take in "short", its NUL and the newline (7 bytes) and then 33 bytes of
  // the frame behind, so the body does not end at a NUL.
  const std::string head = "MESSAGE\nsubscription:sub-0\ncontent-type:text/plain\n\n";
  const Case cases[] = {
      {"larger than 1 MiB, in pieces", head + std::string(1024 * 1024, 'x'), 64 * 1024},
      {"content-length larger than the data",
       "MESSAGE\nsubscription:sub-0\ncontent-type:text/plain\ncontent-length:40\n\nshort\0\n"s +
           Server::messageFrame("sub-0", kDestination, "swallowed", "text/plain"),
       1024},
  };
  start();
  ASSERT_TRUE(waitForSubscription(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Connections are numbered from 0, so this is the newest one, which the case is about to end.
    const std::size_t connection = server.connectionCount() - 1;
    events.clear();
    messages.clear();
    server.sendInPieces(c.bytes, c.pieceSize);
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(connection); }));
    EXPECT_EQ(server.closeCode(connection), 1002);
    EXPECT_EQ(events, (std::vector<std::string>{"websocket error", "websocket close 1002"}));
    // Both cases wait 5 s, because the session in between reached CONNECTED and the backoff began
    // again.
    clock.advance(5s);
    ASSERT_TRUE(waitForSubscription(connection + 1));
    server.publish(kDestination, "after reconnecting", "text/plain");
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, (std::vector<std::string>{"after reconnecting"}));
  }
}

TEST_F(StompClientTest, AThrowingHandlerDoesNotStopTheFramesBehindIt) {
  auto settings = config();
  settings.onConnect = [this](const StompFrame&) {
    client->subscribe(kDestination, [this](const StompFrame& message) {
      messages.push_back(message.body);
      if (message.body == "throw") throw std::runtime_error("handler failed");
    });
  };
  settings.onStompError = [](const StompFrame&) { throw std::runtime_error("callback failed"); };
  client = pellora::stomp::StompClient::create(std::move(settings));
  client->activate();
  ASSERT_TRUE(waitForSubscription());
  // The three frames travel in one WebSocket message, so an exception that escaped from the first
  // handler would lose the two behind it.
  server.sendRaw(Server::messageFrame("sub-0", kDestination, "throw", "text/plain") +
                 "ERROR\nmessage:x\n\n\0"s +
                 Server::messageFrame("sub-0", kDestination, "after", "text/plain"));
  ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages, (std::vector<std::string>{"throw", "after"}));
  EXPECT_TRUE(client->connected());
}
