// A long day of the live feed in a few minutes: 100,000 broadcasts over real sockets, 1,000
// reconnects after closed and dropped connections, 100 token renewals, all timers on a virtual
// clock. Built with the sanitizers by scripts/soak, so LeakSanitizer checks at exit that nothing
// of it is left; the resident set after warm-up and at the end is printed as a figure.
#include "features/queue_display/data/queue_channel_fixture.h"
#include "process_cpu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace pellora::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kReconnects = 1000;
constexpr int kBroadcastsPerConnection = 100;
// Every tenth new connection comes from a renewal, the others from a closed or dropped socket.
constexpr int kRenewalEvery = 10;
constexpr int kWarmUp = 50;

std::string body(int connection, int message) {
  const int base = connection * kBroadcastsPerConnection + message;
  return "{\"preparing\":[" + std::to_string(base) + "," + std::to_string(base + 1) +
         "],\"ready\":[" + std::to_string(base + 2) +
         "],\"newlyReadyNumber\":" + std::to_string(base + 2) + "}";
}

double residentMegabytes() {
  const auto memory = bench::memoryOf(getpid());
  return memory ? static_cast<double>(memory->rssKb) / 1024.0 : 0.0;
}

class QueueSoak : public QueueChannelTest {
 protected:
  // Moves the clock in reconnect-sized steps until connection `connection` has subscribed.
  bool reconnect(std::size_t connection) {
    for (int step = 0; step < 20; ++step) {
      advance(5s);
      if (runUntil(
              [&] {
                return server.connectionCount() > connection &&
                       !server.subscriptions(connection).empty();
              },
              500ms)) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(QueueSoak, ADayOfBroadcastsReconnectsAndRenewalsLeavesNothingBehind) {
  watch();
  ASSERT_TRUE(waitForSubscription(0));
  std::size_t connection = 0;
  std::size_t received = 0;
  int renewals = 0;
  double warm = 0;

  for (int cycle = 0; cycle < kReconnects; ++cycle) {
    for (int message = 0; message < kBroadcastsPerConnection; ++message) {
      server.publish(kDestination, body(cycle, message));
    }
    ASSERT_TRUE(runUntil([&] { return broadcasts.size() == kBroadcastsPerConnection; }, 30s))
        << "cycle " << cycle << ": " << broadcasts.size() << " broadcasts";
    received += broadcasts.size();
    broadcasts.clear();

    ++connection;
    if (cycle % kRenewalEvery == kRenewalEvery - 1) {
      // The renewal falls due two minutes before the expiry; the new set lives ten minutes.
      const std::size_t before = this->renewals();
      for (int step = 0; step < 20 && this->renewals() == before; ++step) advance(1min);
      ASSERT_EQ(this->renewals(), before + 1) << "cycle " << cycle;
      auth->succeed(kRenewedAccessToken + std::to_string(cycle),
                    kRenewedRefreshToken + std::to_string(cycle), clock.now() + 10min);
      ASSERT_TRUE(waitForSubscription(connection)) << "cycle " << cycle;
      ++renewals;
    } else {
      if (cycle % 2 == 0) {
        server.close(1000);
      } else {
        server.drop();
      }
      ASSERT_TRUE(reconnect(connection)) << "cycle " << cycle;
    }
    // The test server keeps a record of every connection; only the board's memory is measured.
    server.releaseClosed();
    if (cycle == kWarmUp) warm = residentMegabytes();
  }

  leave();
  channel->dispose();
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(connection); }));
  pumpMainContext();
  EXPECT_EQ(clock.pendingTimers(), 0u) << "timers left behind";
  EXPECT_EQ(received, static_cast<std::size_t>(kReconnects) * kBroadcastsPerConnection);
  EXPECT_EQ(renewals, kReconnects / kRenewalEvery);

  const double end = residentMegabytes();
  std::printf(
      "\n| soak | broadcasts | connections | renewals | RSS after warm-up MB | RSS at end "
      "MB | growth MB |\n|---|---|---|---|---|---|---|\n| queue feed | %zu | %zu | %d | "
      "%.1f | %.1f | %.2f |\n",
      received, connection + 1, renewals, warm, end, end - warm);
}

}  // namespace
}  // namespace pellora::testing
