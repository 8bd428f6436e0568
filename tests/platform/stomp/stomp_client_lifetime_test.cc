#include "stomp_client_fixture.h"

#include "stomp/stomp_frame_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using pellora::stomp::StompClient;
using pellora::stomp::StompFrame;
using pellora::stomp::testing::kDestination;
using pellora::stomp::testing::StompClientTest;
using pellora::testing::pumpMainContext;
using Server = pellora::testing::StompTestServer;

namespace {

// CONNECTED, then a MESSAGE for sub-0 and an ERROR, all in one WebSocket message.
std::string connectedWithMoreBehind() {
  return pellora::stomp::StompFrameWriter().write(
             {"CONNECTED", {{"version", "1.2"}, {"heart-beat", "0,0"}}, {}}) +
         "\n" + Server::messageFrame("sub-0", kDestination, "late", "text/plain") +
         "ERROR\nmessage:late\n\n\0"s;
}

std::size_t connectFrames(const Server& server) {
  std::size_t count = 0;
  for (const auto& message : server.received()) {
    if (message.bytes.rfind("CONNECT\n", 0) == 0) ++count;
  }
  return count;
}

}  // namespace

TEST_F(StompClientTest, DeactivationClosesTheSocketWhateverTheServerDoesWithDisconnect) {
  struct Case {
    Server::DisconnectReply reply;
    const char* name;
    bool closedBeforeTimeout;
  };
  const Case cases[] = {
      {Server::DisconnectReply::receipt, "receipt", true},
      {Server::DisconnectReply::closeWithoutReceipt, "close without receipt", true},
      {Server::DisconnectReply::none, "no answer", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.setDisconnectReply(c.reply);
    const std::size_t old = server.connectionCount();
    start();
    ASSERT_TRUE(waitForSubscription(old));
    client->deactivate();
    // A new client connects at once, whatever the old socket is waiting for.
    auto next = makeClient(config());
    next->activate();
    ASSERT_TRUE(waitForSubscription(old + 1));
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(old) || !c.closedBeforeTimeout; }));
    EXPECT_EQ(server.isOpen(old), !c.closedBeforeTimeout);
    clock.advance(4999ms);
    pumpMainContext();
    EXPECT_EQ(server.isOpen(old), !c.closedBeforeTimeout);
    clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(old); }));
    EXPECT_EQ(server.frames(old).back().command, "DISCONNECT");
    // No reconnection of the deactivated client.
    clock.advance(60s);
    pumpMainContext();
    EXPECT_EQ(server.connectionCount(), old + 2);
    next.reset();
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(old + 1); }));
  }
}

TEST_F(StompClientTest, ADeactivatedClientDeliversNothingMore) {
  // Deactivated inside onConnect, with a MESSAGE and an ERROR behind CONNECTED.
  server.setConnectReply(Server::ConnectReply::none);
  auto settings = config();
  settings.onConnect = [this](const StompFrame&) {
    events.push_back("connect");
    client->subscribe(kDestination, [this](const StompFrame& m) { messages.push_back(m.body); });
    client->deactivate();
  };
  client = StompClient::create(std::move(settings));
  client->activate();
  ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 1 && !server.frames(0).empty(); }));
  server.sendRaw(connectedWithMoreBehind());
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(0); }));
  EXPECT_EQ(events, (std::vector<std::string>{"connect"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(server.frames(0).back().command, "DISCONNECT");
}

// An owner that replaces its client from a callback: the old client's CONNECTED, queued behind the
// frame whose callback replaced it, must not run onConnect, which subscribes on the current
// client and would give it a second subscription.
TEST_F(StompClientTest, ALateConnectedOfAReplacedClientAddsNoSubscription) {
  server.setConnectReply(Server::ConnectReply::none);
  auto settings = config();
  settings.onConnect = [this](const StompFrame&) {
    events.push_back("connect");
    client->subscribe(kDestination, [](const StompFrame&) {});
  };
  // The replaced client stays alive, so only its deactivation keeps its CONNECTED quiet.
  std::vector<std::shared_ptr<StompClient>> replaced;
  settings.onStompError = [this, settings, &replaced](const StompFrame&) {
    events.push_back("replaced");
    client->deactivate();
    replaced.push_back(client);
    client = StompClient::create(settings);
    client->activate();
  };
  client = StompClient::create(settings);
  client->activate();
  ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 1 && !server.frames(0).empty(); }));
  server.setConnectReply(Server::ConnectReply::connected);
  server.sendRaw("ERROR\nmessage:renewal\n\n\0"s +
                 pellora::stomp::StompFrameWriter().write({"CONNECTED", {{"version", "1.2"}}, {}}));
  ASSERT_TRUE(waitForSubscription(1));
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(0); }));
  EXPECT_EQ(events, (std::vector<std::string>{"replaced", "connect"}));
  EXPECT_TRUE(server.subscriptions(0).empty());
  EXPECT_EQ(server.subscriptions(1).size(), 1u);
  EXPECT_EQ(server.frames(0).size(), 1u);  // CONNECT only: no DISCONNECT before CONNECTED
  client.reset();
}

TEST_F(StompClientTest, DeactivatingDuringTheHandshakeOpensNothing) {
  start();
  client->deactivate();
  // A second client as a marker: once it is subscribed, the first attempt is long settled.
  auto marker = makeClient(config());
  marker->activate();
  ASSERT_TRUE(waitForSubscription());
  clock.advance(60s);
  pumpMainContext();
  EXPECT_EQ(connectFrames(server), 1u);
  EXPECT_EQ(events, (std::vector<std::string>{"connect"}));
}

// Run under AddressSanitizer: each moment leaves a socket, a timer or queued frames behind that
// must find the client gone and do nothing.
TEST_F(StompClientTest, ACallbackAfterTheClientIsGoneDoesNothing) {
  struct Case {
    const char* name;
    std::function<void(std::size_t connection)> run;
    std::size_t connectsSent;
    std::vector<std::string> reported;
  };
  const std::vector<Case> cases = {
      {"during the handshake",
       [&](std::size_t) {
         start();
         client.reset();
       },
       0,
       {}},
      {"inside onConnect, with frames queued behind CONNECTED",
       [&](std::size_t connection) {
         server.setConnectReply(Server::ConnectReply::none);
         auto settings = config();
         settings.onConnect = [this](const StompFrame&) {
           events.push_back("connect");
           client.reset();
         };
         client = StompClient::create(std::move(settings));
         client->activate();
         ASSERT_TRUE(waitFor([&] { return server.connectionCount() > connection; }));
         ASSERT_TRUE(waitFor([&] { return !server.frames(connection).empty(); }));
         server.sendRaw(connectedWithMoreBehind(), connection);
         ASSERT_TRUE(waitFor([&] { return !server.isOpen(connection); }));
         EXPECT_EQ(server.closeCode(connection), 1001);
         server.setConnectReply(Server::ConnectReply::connected);
       },
       1,
       {"connect"}},
      {"while waiting to reconnect",
       [&](std::size_t connection) {
         start();
         ASSERT_TRUE(waitForSubscription(connection));
         server.close(1000, connection);
         ASSERT_TRUE(waitFor([&] { return count("websocket close 1000") == 1; }));
         client.reset();
       },
       1,
       {"connect", "websocket close 1000"}},
      {"while DISCONNECT waits for its RECEIPT",
       [&](std::size_t connection) {
         server.setDisconnectReply(Server::DisconnectReply::none);
         start();
         ASSERT_TRUE(waitForSubscription(connection));
         client->deactivate();
         client.reset();
         clock.advance(5s);
         // The session outlives its client just long enough to close its own socket.
         ASSERT_TRUE(waitFor([&] { return !server.isOpen(connection); }));
         server.setDisconnectReply(Server::DisconnectReply::receipt);
       },
       1,
       {"connect"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    const std::size_t connectsBefore = connectFrames(server);
    c.run(server.connectionCount());
    ASSERT_EQ(client, nullptr);
    clock.advance(60s);
    // A marker: once a new client has connected, whatever the old one left behind has run.
    auto marker = makeClient(config());
    marker->activate();
    const auto connectsReported =
        static_cast<std::size_t>(std::count(c.reported.begin(), c.reported.end(), "connect"));
    ASSERT_TRUE(waitFor([&] { return count("connect") == connectsReported + 1; }));
    marker.reset();
    auto expected = c.reported;
    expected.push_back("connect");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(connectFrames(server), connectsBefore + c.connectsSent + 1);
    EXPECT_TRUE(messages.empty());
  }
}
