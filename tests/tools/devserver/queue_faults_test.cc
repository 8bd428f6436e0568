/*
 * Checks what a client sees while the queue socket misbehaves on purpose: handshakes or CONNECT
 * frames left unanswered, heart-beats turned off, or a CONNECT refused. Except for the test that
 * stops the server, each runs once per entry of kFaultSwitches, so a fault set at start and one
 * switched at run time must act alike. Answers arrive asynchronously, so the tests wait with
 * runUntil and the peers' wait methods. The server's stall counts tell when it has taken hold of a
 * client or let it go.
 */
#include "devserver_fixture.h"
#include "endpoints.h"

#include <gmock/gmock.h>
#include <libsoup/soup.h>

#include <algorithm>

namespace pellora::devserver::testing {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;
using ::testing::Contains;

std::string describe(FaultSwitch how, std::string_view option) {
  return how == FaultSwitch::atStart ? std::string(option) : "switched at run time";
}

// A WebSocket opening the test starts and does not wait for, as a client whose handshake may
// never be answered.
class WebSocketAttempt {
 public:
  WebSocketAttempt(SoupSession* session, const std::string& url)
      : message_(async::adopt(soup_message_new("GET", url.c_str()))),
        cancellable_(async::adopt(g_cancellable_new())) {
    // The callback gets a bare pointer to this object, so the object must outlive the operation.
    // That is why the destructor cancels and waits for done_, and why copying is deleted.
    soup_session_websocket_connect_async(
        session, message_.get(), nullptr, nullptr, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer self) {
          auto* attempt = static_cast<WebSocketAttempt*>(self);
          // The finish call gives null when the opening failed or was cancelled, and the error is
          // dropped. So done_ says that the attempt has ended, not that it succeeded.
          attempt->socket_ = async::adopt(
              soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr));
          attempt->done_ = true;
        },
        this);
  }
  ~WebSocketAttempt() { giveUp(); }
  WebSocketAttempt(const WebSocketAttempt&) = delete;
  WebSocketAttempt& operator=(const WebSocketAttempt&) = delete;

  bool done() const { return done_; }
  // What a client does at its connect timeout.
  void giveUp() {
    // Cancelling is only a request: the callback still runs later from the main loop, so the wait
    // for done_ has to follow. On an attempt that has already ended, the cancel finds no operation
    // left to stop.
    g_cancellable_cancel(cancellable_.get());
    runUntil([this] { return done_; });
  }

 private:
  async::GObjectPtr<SoupMessage> message_;
  async::GObjectPtr<GCancellable> cancellable_;
  async::GObjectPtr<SoupWebsocketConnection> socket_;
  bool done_ = false;
};

class DevServerQueueFaultsTest : public DevServerTest {
 protected:
  // Asks over HTTP, so each poll from a runUntil predicate is a full request. It needs a running
  // server and cannot be used after server.reset().
  std::size_t stateCount(const char* name) { return get("/control/state").json()[name]; }
};

TEST_F(DevServerQueueFaultsTest, AStalledHandshakeIsNeverAnsweredAndIsLetGoWhenTheClientGivesUp) {
  for (const auto how : kFaultSwitches) {
    SCOPED_TRACE(describe(how, "--stall-handshake"));
    startWithFault(how, "--stall-handshake", "stallHandshake");
    const auto token = signIn()["access_token"].get<std::string>();

    WebSocketAttempt stalled(session.get(),
                             server->url().replace(0, 4, "ws") + std::string(kQueueSocketPath));
    // The server must hold the handshake before the fault is switched off below; one that arrived
    // later would simply be answered.
    ASSERT_TRUE(runUntil([&] { return stateCount("stalledHandshakes") == 1; }));
    EXPECT_THAT(log,
                Contains("queue: WebSocket handshake left unanswered (stall-handshake fault)"));

    switchFaults({{"stallHandshake", false}});
    EXPECT_TRUE(connectPeer(token)->waitFor("CONNECTED")) << "a new connection is served";
    EXPECT_FALSE(stalled.done()) << "the stalled one is still waiting";

    stalled.giveUp();
    EXPECT_TRUE(runUntil([&] { return stateCount("stalledHandshakes") == 0; }));
  }
}

TEST_F(DevServerQueueFaultsTest, AServerThatStopsClosesTheHandshakesItHolds) {
  startWithFault(FaultSwitch::atStart, "--stall-handshake", "stallHandshake");
  WebSocketAttempt stalled(session.get(),
                           server->url().replace(0, 4, "ws") + std::string(kQueueSocketPath));
  ASSERT_TRUE(runUntil([&] { return stateCount("stalledHandshakes") == 1; }));
  // Nothing calls giveUp() before the check below, so the attempt can only end there because the
  // server closed its side.
  server.reset();
  EXPECT_TRUE(runUntil([&] { return stalled.done(); })) << "the client learns at once";
}

TEST_F(DevServerQueueFaultsTest, AStalledConnectIsNeverAnsweredNorAnythingAfterIt) {
  for (const auto how : kFaultSwitches) {
    SCOPED_TRACE(describe(how, "--stall-connect"));
    startWithFault(how, "--stall-connect", "stallConnect");
    const auto token = signIn()["access_token"].get<std::string>();

    auto stalled = openPeer();
    stalled->sendConnect(token);
    // The frame asks for a receipt, so an answer to either the CONNECT or the SUBSCRIBE would show
    // up in rawMessages() below.
    stalled->send({"SUBSCRIBE",
                   {{"destination", std::string(kQueueTopic)}, {"id", "sub-0"}, {"receipt", "r"}},
                   {}});
    ASSERT_TRUE(runUntil([&] { return server->queue().stalledConnectCount() == 1; }));

    switchFaults({{"stallConnect", false}});
    // Switching the fault off does not release a connection that is already stalled: while a new
    // one is served, the count stays at 1 and the old peer has received nothing.
    auto served = subscribedPeer(token);
    EXPECT_EQ(served->count("CONNECTED"), 1u) << "a new connection is served";
    EXPECT_EQ(stateCount("stalledConnects"), 1u);
    EXPECT_THAT(stalled->rawMessages(), ::testing::IsEmpty());
    EXPECT_FALSE(stalled->closed());

    stalled.reset();  // the client gives up
    EXPECT_TRUE(runUntil([&] { return server->queue().stalledConnectCount() == 0; }));
  }
}

TEST_F(DevServerQueueFaultsTest, WithoutHeartBeatsNeitherSideSendsOrWatchesThem) {
  for (const auto how : kFaultSwitches) {
    SCOPED_TRACE(describe(how, "--no-heart-beats"));
    startWithFault(how, "--no-heart-beats", "noHeartBeats");
    // The client offers 5 s both ways, so the 0,0 in the answer is the server's doing and not a
    // client that wanted no heart-beats.
    auto peer = connectPeer(signIn()["access_token"].get<std::string>(), "5000,5000");
    const auto connected = peer->waitFor("CONNECTED");
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->header("heart-beat"), "0,0");

    // Long past a heart-beat period and past the silence that drops a client otherwise.
    clock.advance(60s);
    // The receipt shows that the socket still works. It also arrives after anything sent earlier,
    // so the count of bare line feeds below misses none; the line feed that ends a frame belongs
    // to that frame's message and is not counted.
    peer->send({"BEGIN", {{"transaction", "t"}, {"receipt", "alive"}}, {}});
    ASSERT_TRUE(peer->waitFor("RECEIPT")) << "still open";
    const auto& raw = peer->rawMessages();
    EXPECT_EQ(std::count(raw.begin(), raw.end(), "\n"), 0) << "no heart-beat came";
  }
}

TEST_F(DevServerQueueFaultsTest, ARefusedConnectGetsAnErrorFrameAndTheSocketCloses) {
  for (const auto how : kFaultSwitches) {
    SCOPED_TRACE(describe(how, "--refuse-connect"));
    startWithFault(how, "--refuse-connect", "refuseConnect");
    const auto token = signIn()["access_token"].get<std::string>();

    // The token was issued by this server and is still valid, so the complaint about it comes from
    // the fault alone.
    auto refused = connectPeer(token);
    const auto error = refused->waitFor("ERROR");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->header("message"), "Invalid access token");
    EXPECT_EQ(error->body, "Invalid token");
    EXPECT_TRUE(refused->waitUntilClosed());
    EXPECT_EQ(refused->count("CONNECTED"), 0u);

    switchFaults({{"refuseConnect", false}});
    EXPECT_TRUE(connectPeer(token)->waitFor("CONNECTED")) << "the same token connects again";
  }
}

}  // namespace
}  // namespace pellora::devserver::testing
