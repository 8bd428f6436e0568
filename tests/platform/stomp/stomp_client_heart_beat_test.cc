#include "stomp_client_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using pellora::stomp::testing::StompClientTest;
using pellora::testing::pumpMainContext;

TEST_F(StompClientTest, SendsHeartBeatsAtTheSlowerOfBothPeriods) {
  struct Case {
    const char* serverHeartBeat;
    std::vector<long> expectedSeconds;
  };
  const Case cases[] = {
      {"0,0", {}},
      {"10000,0", {}},
      {"0,3000", {5, 10, 15, 20}},
      {"0,8000", {8, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverHeartBeat);
    server.setConnectedHeaders({{"version", "1.2"}, {"heart-beat", c.serverHeartBeat}});
    const std::size_t connection = server.connectionCount();
    start();
    ASSERT_TRUE(waitForSubscription(connection));
    const auto connectedAt = clock.now();
    clock.advance(20s);
    pumpMainContext();
    std::vector<long> seconds;
    for (const auto& at : server.heartBeats(connection)) {
      seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(at - connectedAt).count());
    }
    EXPECT_EQ(seconds, c.expectedSeconds);
    EXPECT_TRUE(server.isOpen(connection));
    client->deactivate();
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(connection); }));
  }
}

TEST_F(StompClientTest, ClosesAfterTwiceTheCheckPeriodOfSilenceAndReconnects) {
  // The client watches every max(5000, 10000) ms.
  server.setConnectedHeaders({{"version", "1.2"}, {"heart-beat", "10000,0"}});
  start();
  ASSERT_TRUE(waitForSubscription(0));
  // While the server's heart-beats arrive, the session stays.
  clock.advance(120s);
  pumpMainContext();
  EXPECT_TRUE(server.isOpen(0));
  EXPECT_TRUE(client->connected());
  // Nor does a wall clock that a time service sets an hour forward.
  clock.stepWallClock(1h);
  clock.advance(30s);
  pumpMainContext();
  EXPECT_TRUE(server.isOpen(0));

  server.goSilent(0);
  // Only the check at 30 s finds more than 20 s of silence (at 20 s it is exactly 20 s).
  clock.advance(29999ms);
  pumpMainContext();
  EXPECT_TRUE(server.isOpen(0));
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(0); }));
  EXPECT_EQ(server.closeCode(0), 1001);
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "websocket close 1001"}));

  clock.advance(5s);
  ASSERT_TRUE(waitForSubscription(1));
  EXPECT_EQ(server.subscriptions(1).front().id, "sub-0");
}
