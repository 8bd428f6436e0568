// The board's live feed through the faults of the queue service: a socket closed or dropped, a
// server gone silent, opening handshakes refused, ERROR frames, bytes that are no STOMP. Through
// each the board keeps its last columns and no token is touched; once the server behaves again,
// the channel is back within its reconnection delay and the board shows the next broadcast.
//
// The real board controller and queue channel against a STOMP server on 127.0.0.1 (real time),
// with the channel's timers on a virtual clock.
#include "core/storage/secure_storage_service.h"
#include "features/queue_display/data/queue_display_remote_data_source_provider.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "providers/providers.h"
#include "secret_store/in_memory_secret_store.h"
#include "stomp_test_server.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Server = pellora::testing::StompTestServer;
using pellora::testing::runUntil;

const std::string kDestination = "/topic/restaurants/1004/queue-numbers";
const std::string kStompError = "[Queue] STOMP error: ";
const std::string kWebSocketError = "[Queue] WebSocket error: ";

// Only the beginnings of the console lines, in order: the rest is libsoup's wording.
std::vector<std::string> beginnings(const std::vector<std::string>& lines,
                                    const std::vector<std::string>& expected) {
  std::vector<std::string> cut;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t length = i < expected.size() ? expected[i].size() : lines[i].size();
    cut.push_back(lines[i].substr(0, length));
  }
  return cut;
}

// One board with its own server, clock and token store. The stored session lasts an hour, so no
// renewal falls due and the channel needs no sign-in repository.
class Board {
  // First, so it outlives everything that schedules timers on it.
  pellora::testing::VirtualClock clock_;

 public:
  Board() {
    store_->seed("auth_access_token", "secret-access");
    store_->seed("auth_refresh_token", "secret-refresh");
    store_->seed("auth_expiry", (clock_.now() + 1h).toIso8601());
    stored_ = store_->entries();
    // Every drawn wait at its shortest: 5 s, 5 s, 10 s, 15 s, then 15 s each.
    auto channel = std::make_shared<QueueDisplayRemoteDataSource>(
        std::shared_ptr<AuthRepository>(), std::make_shared<SecureStorageService>(store_),
        server.url(), [this](const std::string& line) { console.push_back(line); },
        QueueChannelReconnects{.random = [] { return 0.0; }});
    container_ = std::make_unique<providers::ProviderContainer>(std::vector<providers::Override>{
        queueDisplayRemoteDataSourceProvider.overrideWithValue(channel)});
  }

  ~Board() {
    subscription_.close();
    // Every socket ends before the server and the clock go.
    runUntil([this] {
      for (std::size_t i = 0; i < server.connectionCount(); ++i) {
        if (server.isOpen(i)) return false;
      }
      return true;
    });
    pellora::testing::pumpMainContext();
    EXPECT_TRUE(store_->entries() == stored_) << "the stored session changed";
  }

  // The board screen subscribes; its first broadcast is shown.
  ::testing::AssertionResult open() {
    subscription_ = container_->listen(queueDisplayProvider,
                                       [](const QueueDisplayState&, const QueueDisplayState&) {});
    if (!runUntil([this] { return resubscribedAfter(std::nullopt); })) {
      return ::testing::AssertionFailure() << "no session";
    }
    return shows(R"({"preparing":[11,12],"ready":[10]})",
                 QueueDisplayState({.preparing = {11, 12}, .ready = {10}}));
  }

  QueueDisplayState state() { return container_->read(queueDisplayProvider); }

  // Whether a connection after `connection` (any, for none) has subscribed.
  bool resubscribedAfter(std::optional<std::size_t> connection) const {
    const std::size_t first = connection ? *connection + 1 : 0;
    for (std::size_t i = first; i < server.connectionCount(); ++i) {
      if (!server.subscriptions(i).empty()) return true;
    }
    return false;
  }

  // Moves the virtual clock one second at a time, giving the sockets some real time after each
  // step, until `done` holds; gives the virtual seconds that took (none after `limit`). On a busy
  // machine the client may see a close a step late, so the bounds below allow for that: the
  // STOMP client's own tests pin its delays to the millisecond.
  std::optional<int> secondsUntil(const std::function<bool()>& done, int limit) {
    for (int second = 1; second <= limit; ++second) {
      clock_.advance(1s);
      if (runUntil(done, 100ms)) return second;
    }
    return std::nullopt;
  }
  std::optional<int> secondsUntilResubscribed(std::size_t connection, int limit) {
    return secondsUntil([this, connection] { return resubscribedAfter(connection); }, limit);
  }

  // Publishes `body` until the board shows `expected`; a broadcast may be lost to a fault.
  ::testing::AssertionResult shows(const std::string& body, const QueueDisplayState& expected) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      server.publish(kDestination, body);
      if (runUntil([&] { return state() == expected; }, 1s)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the board shows " << state();
  }

  // Waits until the console holds `count` lines.
  bool consoleLines(std::size_t count) {
    return runUntil([&] { return console.size() >= count; }, 5s);
  }

  Server server;
  std::vector<std::string> console;

 private:
  std::shared_ptr<secret_store::InMemorySecretStore> store_ =
      std::make_shared<secret_store::InMemorySecretStore>();
  std::map<std::string, std::string> stored_;
  std::unique_ptr<providers::ProviderContainer> container_;
  providers::ProviderSubscription subscription_;
};

const QueueDisplayState kFirstColumns({.preparing = {11, 12}, .ready = {10}});
const std::string kFreshBody = R"({"preparing":[13],"ready":[10,11,12],"newlyReadyNumber":12})";
const QueueDisplayState kFreshColumns({.preparing = {13},
                                       .ready = {10, 11, 12},
                                       .activeOverlayNumber = 12});

TEST(QueueServerFaultsTest, ALostConnectionKeepsTheColumnsAndTheNextOneShowsFreshData) {
  struct Case {
    const char* name;
    std::function<void(Server&)> fault;
    // Virtual seconds from the fault to the new subscription, at most.
    int within;
    std::vector<std::string> console;
  };
  const std::vector<Case> cases = {
      {"closed normally", [](Server& s) { s.close(1000); }, 5, {}},
      {"closed by a server going away", [](Server& s) { s.close(1001); }, 5, {}},
      {"dropped without a close frame", [](Server& s) { s.drop(); }, 5, {}},
      {"ERROR, then closed",
       [](Server& s) {
         s.sendError("overloaded", "try again later");
         s.close(1011);
       },
       5,
       {kStompError + "try again later"}},
      // The server offers heart-beats every 5 s and stops sending them: the client leaves after
      // more than 10 s of silence (checked every 5 s), then reconnects 5 s later.
      {"silent: no heart-beats", [](Server& s) { s.goSilent(); }, 20, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.server.setConnectedHeaders({{"version", "1.2"}, {"heart-beat", "5000,5000"}});
    ASSERT_TRUE(board.open());

    c.fault(board.server);
    const auto seconds = board.secondsUntilResubscribed(0, c.within + 3);
    ASSERT_TRUE(seconds) << "no new session";
    EXPECT_LE(*seconds, c.within + 2);
    // Nothing went while the feed was away: the columns stay as last received.
    EXPECT_EQ(board.state(), kFirstColumns);
    EXPECT_TRUE(board.shows(kFreshBody, kFreshColumns));
    EXPECT_EQ(board.server.connectionCount(), 2u);
    EXPECT_EQ(beginnings(board.console, c.console), c.console);
  }
}

TEST(QueueServerFaultsTest, RefusedHandshakesAreRetriedWithGrowingWaitsUntilTheServerAcceptsAgain) {
  for (const unsigned status : {401u, 404u, 500u}) {
    SCOPED_TRACE(status);
    Board board;
    ASSERT_TRUE(board.open());

    // The service restarts and, for a while, answers the upgrade request with an error status.
    board.server.refuseHandshakes(status);
    board.server.close(1012);
    ASSERT_TRUE(board.secondsUntil([&] { return board.server.refusedHandshakeCount() == 2; }, 14));
    ASSERT_TRUE(board.consoleLines(2));
    EXPECT_EQ(beginnings(board.console, {kWebSocketError, kWebSocketError}),
              (std::vector<std::string>{kWebSocketError, kWebSocketError}));
    EXPECT_FALSE(board.resubscribedAfter(0));
    EXPECT_EQ(board.state(), kFirstColumns);

    // The next attempt, 10 s after the second refusal, gets through.
    board.server.acceptHandshakes();
    const auto seconds = board.secondsUntilResubscribed(0, 13);
    ASSERT_TRUE(seconds) << "no new session";
    EXPECT_GE(*seconds, 9);
    EXPECT_LE(*seconds, 12);
    EXPECT_TRUE(board.shows(kFreshBody, kFreshColumns));
    EXPECT_EQ(board.server.refusedHandshakeCount(), 2u);
    EXPECT_EQ(board.console.size(), 2u);
  }
}

// A refused CONNECT (an ERROR frame in its place, then the close brokers do after ERROR) and an
// ERROR on its own: one console line each, and the feed carries on or comes back.
TEST(QueueServerFaultsTest, ErrorFramesAreReportedAndTheFeedGoesOnOrComesBack) {
  {
    Board board;
    ASSERT_TRUE(board.open());
    board.server.sendError("bad frame", "the last frame was not understood");
    EXPECT_TRUE(board.shows(kFreshBody, kFreshColumns));
    EXPECT_EQ(board.console,
              std::vector<std::string>{kStompError + "the last frame was not understood"});
    EXPECT_EQ(board.server.connectionCount(), 1u);
  }
  {
    Board board;
    ASSERT_TRUE(board.open());
    board.server.setConnectReply(Server::ConnectReply::error);
    board.server.close(1012);
    // Each attempt is answered with ERROR and a close, and tried again 5 s, then 5 s later.
    ASSERT_TRUE(board.secondsUntil([&] { return board.console.size() == 2; }, 14));
    EXPECT_EQ(board.console,
              std::vector<std::string>(2, kStompError + "The CONNECT frame was refused."));
    EXPECT_FALSE(board.resubscribedAfter(0));
    EXPECT_EQ(board.state(), kFirstColumns);

    board.server.setConnectReply(Server::ConnectReply::connected);
    const auto seconds = board.secondsUntilResubscribed(0, 13);
    ASSERT_TRUE(seconds) << "no new session";
    EXPECT_LE(*seconds, 12);
    EXPECT_TRUE(board.shows(kFreshBody, kFreshColumns));
  }
}

TEST(QueueServerFaultsTest, BytesThatAreNoStompAreSkippedAndLaterBroadcastsStillArrive) {
  struct Case {
    const char* name;
    std::function<void(Server&)> garbage;
  };
  const std::vector<Case> cases = {
      {"text ending in NUL", [](Server& s) { s.sendRaw("\x01\x02 <html>not stomp</html>\n\0"s); }},
      // With no NUL the bytes run into the next frame, which is lost with them: STOMP has no
      // other frame boundary. The broadcast after it arrives.
      {"text without NUL", [](Server& s) { s.sendRaw("HTTP/1.1 200 OK\r\n\r\n{\"ready\":[1]}"); }},
      {"binary", [](Server& s) { s.sendBinary("\xff\xfe\x00\x9c garbage\0"s); }},
      {"a frame with a broken header",
       [](Server& s) {
         s.sendRaw("MESSAGE\nsubscription:sub-0\ncontent-type:application/json\nno colon\n\n{}\0"s);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    ASSERT_TRUE(board.open());
    c.garbage(board.server);
    EXPECT_TRUE(board.shows(kFreshBody, kFreshColumns));
    EXPECT_EQ(board.server.connectionCount(), 1u);
    EXPECT_TRUE(board.server.isOpen(0));
    EXPECT_EQ(board.console, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace pellora
