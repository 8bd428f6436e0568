#include "stomp_client_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using pellora::stomp::testing::kConnectFrame;
using pellora::stomp::testing::kSubscribeFrame;
using pellora::stomp::testing::masked;
using pellora::stomp::testing::StompClientTest;
using pellora::testing::pumpMainContext;
using Server = pellora::testing::StompTestServer;

TEST_F(StompClientTest, ReconnectsFiveSecondsAfterAnyCloseWithTheSameToken) {
  struct Case {
    const char* name;
    std::function<void(Server&)> end;
    std::vector<std::string> reported;
  };
  const std::vector<Case> cases = {
      {"close frame", [](Server& s) { s.close(1000); }, {"websocket close 1000"}},
      {"dropped connection", [](Server& s) { s.drop(); }, {"websocket close 0"}},
      {"ERROR, then close",
       [](Server& s) {
         s.sendError("overloaded", "try later");
         s.close(1011);
       },
       {"stomp error: overloaded", "websocket close 1011"}},
  };
  start();
  ASSERT_TRUE(waitForSubscription(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t next = server.connectionCount();
    events.clear();
    c.end(server);
    ASSERT_TRUE(waitFor([&] { return events.size() == c.reported.size(); }));
    EXPECT_EQ(events, c.reported);
    EXPECT_FALSE(client->connected());
    clock.advance(4999ms);
    pumpMainContext();
    EXPECT_EQ(server.connectionCount(), next);
    clock.advance(1ms);
    ASSERT_TRUE(waitForSubscription(next));
    // The subscription counter starts again on every connection.
    EXPECT_EQ(masked(server.rawFrames(next).at(0)), kConnectFrame);
    EXPECT_EQ(server.rawFrames(next).at(1), kSubscribeFrame);
  }
}

TEST_F(StompClientTest, RetriesAFailedOpeningEveryFiveSecondsUntilDeactivated) {
  const std::string urls[] = {Server::refusedUrl(), server.url("/no-websocket-here")};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    events.clear();
    start(config(url));
    ASSERT_TRUE(waitFor([&] { return count("websocket error") == 1; }));
    clock.advance(4999ms);
    pumpMainContext();
    EXPECT_EQ(count("websocket error"), 1u);
    clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return count("websocket error") == 2; }));
    client->deactivate();
    clock.advance(60s);
    pumpMainContext();
    // A socket that never opened is no close, and nothing runs after deactivation.
    EXPECT_EQ(events, (std::vector<std::string>{"websocket error", "websocket error"}));
  }
  EXPECT_EQ(server.connectionCount(), 0u);
}
