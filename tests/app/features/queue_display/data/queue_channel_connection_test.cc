#include "queue_channel_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace pellora;
using namespace pellora::testing;

namespace {

QueueConnectionState downSince(const VirtualClock& clock, std::optional<async::DateTime> lastLive) {
  return QueueConnectionState::reconnecting(lastLive, clock.elapsed());
}

}  // namespace

TEST_F(QueueChannelTest, ConnectionStateIsLiveFromTheSubscriptionUntilTheFeedStops) {
  std::vector<QueueConnectionState> published;
  const auto changes = channel->watchConnection().listen(
      [&](const QueueConnectionState& state) { published.push_back(state); });
  watch();
  // Never live yet: nothing to show as the last update.
  EXPECT_EQ(channel->connectionState(), downSince(clock, std::nullopt));
  ASSERT_TRUE(waitForSubscription(0));
  EXPECT_TRUE(channel->connectionState().isLive());

  // The next connection offers heart-beats, so that silence can end it too.
  server.setConnectedHeaders({{"version", "1.2"}, {"heart-beat", "5000,5000"}});
  struct Case {
    const char* name;
    std::function<void()> stop;
    async::Duration untilNoticed;
  };
  const Case cases[] = {
      {"close frame", [&] { server.close(1000); }, 0s},
      {"dropped connection", [&] { server.drop(); }, 0s},
      // Checked every 5 s; more than twice that without a byte ends the connection.
      {"heart-beats missing", [&] { server.goSilent(); }, 15s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Later on the wall clock only: no timer runs, so no heart-beat check misses bytes that are
    // still on their way.
    clock.stepWallClock(1min);
    c.stop();
    advance(c.untilNoticed);
    const async::DateTime stoppedAt = clock.now();
    ASSERT_TRUE(waitFor([&] { return !channel->connectionState().isLive(); }));
    EXPECT_EQ(channel->connectionState(), downSince(clock, stoppedAt));
    const std::size_t next = server.connectionCount();
    advance(5s);
    ASSERT_TRUE(waitForSubscription(next));
    EXPECT_TRUE(channel->connectionState().isLive());
  }
  // Every change was published, and only changes.
  for (std::size_t i = 1; i < published.size(); ++i) {
    EXPECT_NE(published[i - 1], published[i]) << i;
  }
  leave();
  EXPECT_FALSE(channel->connectionState().isLive());
}

// The queue service refusing a token that is not yet due for renewal (it was revoked, or the
// service's keys changed): after three refusals in a row it is renewed at once, but only once
// until the next scheduled renewal, so a service that refuses every token is not flooded. A due
// token whose renewal failed is tried again after three refusals too.
TEST_F(QueueChannelTest, ThreeRefusedConnectsRenewATokenNotYetDueOncePerRenewalPeriod) {
  server.setConnectReply(Server::ConnectReply::error);
  const auto refusals = [&] {
    std::size_t count = 0;
    for (const auto& line : console) count += line.rfind("[Queue] STOMP error: ", 0) == 0;
    return count;
  };
  // Moves time until the client opens its next connection: at least 5 s after the last close
  // (more while the refusals go on, at most 30 s), which the client may see a little after the
  // server, so in steps of a second after the first 4 s.
  const auto reconnect = [&] {
    const std::size_t next = server.connectionCount();
    if (next > 0) {
      waitFor([&] { return !server.isOpen(next - 1); });
      advance(4s);
    }
    for (int step = 0; step < 31 && server.connectionCount() == next; ++step) {
      if (next > 0) advance(1s);
      runUntil([&] { return server.connectionCount() > next; }, 100ms);
    }
    return server.connectionCount() > next;
  };
  // At least `times` more refusals. A renewal opens its new connection at once, which may be
  // refused before the next reconnection is waited for: one more then, never fewer.
  const auto refuseTimes = [&](std::size_t times) {
    const std::size_t target = refusals() + times;
    while (refusals() < target) {
      const std::size_t before = refusals();
      if (!reconnect() || !waitFor([&] { return refusals() > before; })) return false;
    }
    return true;
  };
  watch();
  ASSERT_TRUE(refuseTimes(2));
  EXPECT_EQ(renewals(), 0u);
  ASSERT_TRUE(refuseTimes(1));
  ASSERT_TRUE(waitFor([&] { return renewals() == 1; }));
  auth->succeed(kRenewedAccessToken, kRenewedRefreshToken, clock.now() + 10min);

  // The new token is refused too: no second early renewal in this period.
  ASSERT_TRUE(refuseTimes(6));
  EXPECT_EQ(renewals(), 1u);
  // The scheduled renewal comes as usual, and opens a new period.
  advance(8min);
  ASSERT_TRUE(waitFor([&] { return renewals() == 2; }));
  auth->succeed(kAccessToken, kRefreshToken, clock.now() + 10min);
  // Three refusals of the new token; a refusal of the old connection may still come in between.
  ASSERT_TRUE(refuseTimes(3));
  for (int more = 0; more < 1 && !runUntil([&] { return renewals() == 3; }, 200ms); ++more) {
    ASSERT_TRUE(refuseTimes(1));
  }
  ASSERT_TRUE(waitFor([&] { return renewals() == 3; }));

  // A token that is due and whose renewal failed (the identity provider was unreachable) is
  // tried again as soon as the service is heard refusing it, not only at the 30 s retry.
  auth->refuse();
  seedSession(-1min);
  ASSERT_TRUE(refuseTimes(3));
  ASSERT_TRUE(waitFor([&] { return renewals() == 4; }));

  // A service that accepts the token again resets the count.
  auth->refuse();
  server.setConnectReply(Server::ConnectReply::connected);
  ASSERT_TRUE(reconnect());
  ASSERT_TRUE(waitForSubscription(server.connectionCount() - 1));
  EXPECT_TRUE(channel->connectionState().isLive());
}
