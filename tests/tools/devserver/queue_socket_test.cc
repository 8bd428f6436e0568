/*
 * Speaks STOMP over a WebSocket to the queue endpoint and follows a connection from CONNECT
 * through subscription, receipts and heart-beats to the close. Most tests use a peer that sends
 * hand-made frames and keeps what it receives; the last one runs stomp::StompClient against the
 * same server. Each test starts with a token from a fresh sign-in, and the heart-beat test moves a
 * virtual clock instead of waiting.
 */
#include "devserver_fixture.h"
#include "endpoints.h"
#include "stomp/stomp_client.h"

#include <gmock/gmock.h>

namespace pellora::devserver::testing {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;
using stomp::StompFrame;

// Message bodies are compared with this as text, so key order and missing spaces count too. Its
// size is also the expected content-length.
constexpr std::string_view kEmptySnapshot =
    R"({"preparing":[],"ready":[],"newlyReadyNumber":null})";

class DevServerQueueSocketTest : public DevServerTest {
 protected:
  // Set while the fixture is being built, so the base class must have a server running by then. A
  // test that starts a server of its own has to sign in again.
  std::string token = signIn()["access_token"].get<std::string>();
};

TEST_F(DevServerQueueSocketTest, AnIssuedTokenConnectsAndASubscriptionGetsTheSnapshotAtOnce) {
  auto peer = connectPeer(token, "5000,5000");
  const auto connected = peer->waitFor("CONNECTED");
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->header("version"), "1.2");
  // This is the server's own offer, not the agreed period. STOMP takes the larger figure for each
  // direction, so 5000 against 10000 gives 10 s both ways.
  EXPECT_EQ(connected->header("heart-beat"), "10000,10000");

  peer->send({"SUBSCRIBE", {{"destination", std::string(kQueueTopic)}, {"id", "sub-0"}}, {}});
  const auto message = peer->waitFor("MESSAGE");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->body, kEmptySnapshot);
  EXPECT_EQ(message->header("destination"), kQueueTopic);
  EXPECT_EQ(message->header("subscription"), "sub-0");
  EXPECT_EQ(message->header("content-type"), "application/json");
  EXPECT_EQ(message->header("content-length"), std::to_string(kEmptySnapshot.size()));
  EXPECT_TRUE(message->header("message-id"));
  EXPECT_TRUE(message->header("x-served-by")) << "a header of the server's own";

  // Like a real broker: one frame per WebSocket message, its NUL followed by a line feed.
  const std::string& raw = peer->rawMessages().back();
  ASSERT_GE(raw.size(), 2u);
  // The length is passed because the literal begins with a NUL, where the constructor without a
  // length would stop and give an empty string.
  EXPECT_EQ(raw.substr(raw.size() - 2), std::string("\0\n", 2));
  EXPECT_TRUE(raw.starts_with("MESSAGE\n"));
}

TEST_F(DevServerQueueSocketTest, ABadTokenGetsAnErrorFrameAndTheSocketCloses) {
  // A real token with one character added is refused just like an unknown one, so a matching
  // beginning is not enough. Only an empty bearer counts as missing.
  for (const auto& [bearer, expected] :
       std::vector<std::pair<std::string, std::string>>{{"not-issued-here", "Invalid access token"},
                                                        {token + "x", "Invalid access token"},
                                                        {"", "Missing access token"}}) {
    auto peer = connectPeer(bearer);
    const auto error = peer->waitFor("ERROR");
    ASSERT_TRUE(error) << expected;
    EXPECT_EQ(error->header("message"), expected);
    EXPECT_EQ(error->header("content-length"), std::to_string(error->body.size()));
    EXPECT_TRUE(peer->waitUntilClosed()) << expected;
    EXPECT_EQ(peer->count("CONNECTED"), 0u);
  }
}

TEST_F(DevServerQueueSocketTest, FramesBeforeConnectAreRefused) {
  auto peer = std::make_unique<StompPeer>(
      session.get(), server->url().replace(0, 4, "ws") + std::string(kQueueSocketPath));
  // No CONNECT has been sent on this socket, so the subscription must end in an error and a close,
  // not in a snapshot.
  peer->send({"SUBSCRIBE", {{"destination", std::string(kQueueTopic)}, {"id", "sub-0"}}, {}});
  EXPECT_TRUE(peer->waitFor("ERROR"));
  EXPECT_TRUE(peer->waitUntilClosed());
  EXPECT_EQ(peer->count("MESSAGE"), 0u);
}

TEST_F(DevServerQueueSocketTest, DisconnectIsAnsweredWithAReceiptAndAClose) {
  auto peer = subscribedPeer(token);
  peer->send({"DISCONNECT", {{"receipt", "disconnect-0"}}, {}});
  // The receipt has to come before the close, as a closed socket could no longer deliver it.
  const auto receipt = peer->waitFor("RECEIPT");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->header("receipt-id"), "disconnect-0");
  EXPECT_TRUE(peer->waitUntilClosed());
}

TEST_F(DevServerQueueSocketTest, WithoutReceiptsDisconnectJustClosesTheSocket) {
  DevServerOptions options;
  options.receiptOnDisconnect = false;
  start(options);
  token = signIn()["access_token"].get<std::string>();

  auto peer = subscribedPeer(token);
  peer->send({"DISCONNECT", {{"receipt", "disconnect-0"}}, {}});
  EXPECT_TRUE(peer->waitUntilClosed());
  // Counted only after the close, when no further frame can arrive, so zero is final.
  EXPECT_EQ(peer->count("RECEIPT"), 0u);
}

TEST_F(DevServerQueueSocketTest, HeartBeatsGoOutAsAgreedAndASilentClientIsDropped) {
  // The client offers 5 s both ways, the server 10 s: line feeds every 10 s each way, and 20 s
  // of silence end the connection.
  auto peer = connectPeer(token, "5000,5000");
  ASSERT_TRUE(peer->waitFor("CONNECTED"));
  // (The line feed after each frame's NUL reads as a heart-beat too.)
  const std::size_t before = peer->heartBeats();
  clock.advance(10s);
  EXPECT_TRUE(runUntil([&] { return peer->heartBeats() == before + 1; }));

  // Anything from the client counts as a sign of life; a RECEIPT shows it arrived.
  clock.advance(5s);
  peer->send({"BEGIN", {{"transaction", "t"}, {"receipt", "alive-1"}}, {}});
  ASSERT_TRUE(peer->waitFor("RECEIPT", 1));
  // This is more than one 10 s period but less than the 20 s limit, so the client must not be
  // dropped yet.
  clock.advance(15s);  // 15 s since the client last spoke
  peer->send({"ABORT", {{"transaction", "t"}, {"receipt", "alive-2"}}, {}});
  ASSERT_TRUE(peer->waitFor("RECEIPT", 2)) << "still open";
  EXPECT_FALSE(peer->closed());

  // Counted from the ABORT frame, 30 s of silence is past the 20 s limit.
  clock.advance(30s);
  EXPECT_TRUE(peer->waitUntilClosed());
}

TEST_F(DevServerQueueSocketTest, TheBoardsOwnStompClientGetsTheQueueAndEndsWithAReceipt) {
  std::vector<std::string> bodies;
  // A callback holding the client itself would make a client that keeps its config own itself. So
  // onConnect gets a weak pointer in a shared box, which is filled after create() returns and
  // before activate() can lead to a connection.
  auto weakClient = std::make_shared<std::weak_ptr<stomp::StompClient>>();
  stomp::StompConfig config;
  config.url = server->url().replace(0, 4, "ws") + std::string(kQueueSocketPath);
  config.connectHeaders = {{"Authorization", "Bearer " + token}};
  config.onConnect = [&bodies, weakClient](const StompFrame&) {
    if (auto client = weakClient->lock()) {
      // Subscribing happens inside onConnect, once CONNECTED has come. The handler refers to
      // bodies, which is declared before client and so is destroyed after it.
      client->subscribe(std::string(kQueueTopic), [&bodies](const StompFrame& message) {
        bodies.push_back(message.textBody().value_or("<no text>"));
      });
    }
  };
  auto client = stomp::StompClient::create(config);
  *weakClient = client;
  client->activate();
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 1; }));
  EXPECT_EQ(bodies[0], kEmptySnapshot);

  // The first body answered the subscription; this change makes the server send a second, which
  // again holds the whole queue. Order 42 is only in preparation, so newlyReadyNumber stays null.
  ASSERT_EQ(postJson("/control/orders", R"({"number":42})").status, 200u);
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 2; }));
  EXPECT_EQ(bodies[1], R"({"preparing":[42],"ready":[],"newlyReadyNumber":null})");

  client->deactivate();
  // The log is read only after the connection count has dropped to zero, when the server has
  // finished with the client.
  EXPECT_TRUE(runUntil([&] { return server->queue().connectionCount() == 0; }));
  EXPECT_THAT(log, ::testing::Contains("queue: board disconnected (receipt sent)"));
}

}  // namespace
}  // namespace pellora::devserver::testing
