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

constexpr std::size_t kBoards = 20;

struct Board {
  std::shared_ptr<QueueDisplayRemoteDataSource> channel;
  async::StreamSubscription broadcasts;
};

TEST(QueueFleetTest, BoardsThatLostTheServiceTogetherRetryTogetherOnceAndThenSpreadOut) {
  pellora::testing::VirtualClock clock;
  pellora::testing::StompTestServer server;
  // Every wait drawn by any board, in the order drawn.
  std::vector<double> draws;
  std::vector<Board> boards;
  for (std::size_t i = 0; i < kBoards; ++i) {
    auto store = std::make_shared<secret_store::InMemorySecretStore>();
    store->seed("auth_access_token", "secret-access-" + std::to_string(i));
    store->seed("auth_refresh_token", "secret-refresh");
    store->seed("auth_expiry", (clock.now() + 1h).toIso8601());
    auto generator = std::make_shared<std::mt19937>(1000 + i);
    auto channel = std::make_shared<QueueDisplayRemoteDataSource>(
        nullptr, std::make_shared<SecureStorageService>(store), server.url(),
        [](const std::string&) {}, QueueChannelReconnects{.random = [generator, &draws] {
          draws.push_back(std::uniform_real_distribution<>(0, 1)(*generator));
          return draws.back();
        }});
    boards.push_back({channel, channel->watchQueue().listen([](const QueueBroadcast&) {})});
  }
  const auto liveBoards = [&] {
    return static_cast<std::size_t>(std::count_if(boards.begin(), boards.end(), [](const Board& b) {
      return b.channel->connectionState().isLive();
    }));
  };
  ASSERT_TRUE(runUntil([&] { return liveBoards() == kBoards; }));

  // The service restarts and refuses every board for a while.
  server.refuseHandshakes(503);
  for (std::size_t i = 0; i < server.connectionCount(); ++i) server.drop(i);
  ASSERT_TRUE(runUntil([&] { return liveBoards() == 0; }));

  // Nothing before 5 s; at 5 s every board retries, as one board does after a drop. The server
  // refuses in real time, so the clock waits until every board has seen its refusal and drawn
  // its next wait, all at 5 s.
  clock.advance(4999ms);
  runUntil([] { return false; }, 50ms);
  EXPECT_EQ(server.refusedHandshakeCount(), 0u);
  clock.advance(1ms);
  ASSERT_TRUE(runUntil(
      [&] { return server.refusedHandshakeCount() == kBoards && draws.size() == kBoards; }));

  // Each next attempt comes 5 to 10 s later (half of the doubled wait, and a drawn part of the
  // other half): in 100 ms steps, each one in the step where its wait is over, not before.
  std::vector<async::Duration> due;
  const std::vector<double> secondWaits = draws;
  for (const double draw : secondWaits) {
    due.push_back(10s + std::chrono::duration_cast<async::Duration>(5s * draw));
  }
  std::vector<std::size_t> perStep;
  std::size_t seen = 0;
  for (int step = 1; step <= 100; ++step) {
    clock.advance(100ms);
    const async::Duration now = 5s + step * 100ms;
    const auto expected = static_cast<std::size_t>(
        std::count_if(due.begin(), due.end(), [&](async::Duration at) { return at <= now; }));
    ASSERT_TRUE(runUntil([&] { return server.refusedHandshakeCount() >= kBoards + expected; }))
        << "an attempt due by " << now.count() << " us did not come";
    runUntil([] { return false; }, 5ms);
    ASSERT_EQ(server.refusedHandshakeCount(), kBoards + expected) << "an attempt came early";
    perStep.push_back(expected - seen);
    seen = expected;
  }
  EXPECT_EQ(seen, kBoards);
  // Spread over the span: never more than a few in one 100 ms, and in many different ones.
  EXPECT_LE(*std::max_element(perStep.begin(), perStep.end()), 4u);
  EXPECT_GE(std::count_if(perStep.begin(), perStep.end(), [](std::size_t c) { return c > 0; }), 10);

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
