// Twenty boards that lose their queue service at the same moment: the real queue channels against
// one STOMP server on 127.0.0.1, their timers on one virtual clock, each drawing its waits from a
// generator of its own. Their first retries come together, 5 s after the drop, as for a single
// board; after that they no longer retry in step. The fleet benchmark (bench/fleet_bench.cc)
// measures the same with a thousand boards in real time.
#include "core/storage/secure_storage_service.h"
#include "features/queue_display/data/queue_display_remote_data_source.h"
#include "secret_store/in_memory_secret_store.h"
#include "stomp_test_server.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;

constexpr int kBoards = 20;

struct Board {
  std::shared_ptr<QueueDisplayRemoteDataSource> channel;
  async::StreamSubscription broadcasts;
};

TEST(QueueFleetTest, BoardsThatLostTheServiceTogetherRetryTogetherOnceAndThenSpreadOut) {
  pellora::testing::VirtualClock clock;
  pellora::testing::StompTestServer server;
  std::vector<Board> boards;
  for (int i = 0; i < kBoards; ++i) {
    auto store = std::make_shared<secret_store::InMemorySecretStore>();
    store->seed("auth_access_token", "secret-access-" + std::to_string(i));
    store->seed("auth_refresh_token", "secret-refresh");
    store->seed("auth_expiry", (clock.now() + 1h).toIso8601());
    auto generator = std::make_shared<std::mt19937>(1000 + i);
    auto channel = std::make_shared<QueueDisplayRemoteDataSource>(
        nullptr, std::make_shared<SecureStorageService>(store), server.url(),
        [](const std::string&) {}, QueueChannelReconnects{.random = [generator] {
          return std::uniform_real_distribution<>(0, 1)(*generator);
        }});
    boards.push_back({channel, channel->watchQueue().listen([](const QueueBroadcast&) {})});
  }
  const auto liveBoards = [&] {
    return std::count_if(boards.begin(), boards.end(),
                         [](const Board& b) { return b.channel->connectionState().isLive(); });
  };
  ASSERT_TRUE(runUntil([&] { return liveBoards() == kBoards; }));

  // The service restarts and refuses every board for 15 s.
  server.refuseHandshakes(503);
  for (std::size_t i = 0; i < server.connectionCount(); ++i) server.drop(i);
  ASSERT_TRUE(runUntil([&] { return liveBoards() == 0; }));
  // The refused attempts in each 100 ms of those 15 s. The server refuses in real time, so an
  // attempt may be seen a step late on a busy machine; the bounds below allow for that.
  std::vector<std::size_t> attempts;
  for (int step = 0; step < 150; ++step) {
    const std::size_t before = server.refusedHandshakeCount();
    clock.advance(100ms);
    runUntil([] { return false; }, 50ms);
    attempts.push_back(server.refusedHandshakeCount() - before);
  }
  const auto sum = [&](int from, int to) {
    std::size_t total = 0;
    for (int step = from; step < to; ++step) total += attempts[step];
    return total;
  };

  // All at 5 s, as one board's retry after a drop...
  EXPECT_EQ(sum(0, 49), 0u);
  EXPECT_EQ(sum(49, 60), static_cast<std::size_t>(kBoards));
  EXPECT_EQ(sum(60, 99), 0u);
  // ...then each 5 to 10 s later, spread over that span: never more than a few in one 100 ms,
  // and in many different ones.
  const std::vector<std::size_t> second(attempts.begin() + 99, attempts.end());
  EXPECT_GE(sum(99, 150), static_cast<std::size_t>(kBoards) - 1);
  EXPECT_LE(*std::max_element(second.begin(), second.end()), 4u);
  EXPECT_GE(std::count_if(second.begin(), second.end(), [](std::size_t c) { return c > 0; }), 10);

  // Once the service accepts again, every board is back within the longest wait.
  server.acceptHandshakes();
  for (int second = 0; second < 31 && liveBoards() < kBoards; ++second) {
    clock.advance(1s);
    runUntil([&] { return liveBoards() == kBoards; }, 50ms);
  }
  EXPECT_EQ(liveBoards(), kBoards);
  for (auto& board : boards) board.channel->dispose();
  runUntil([&] { return !server.isOpen(); }, 2s);
}

}  // namespace
}  // namespace pellora
