/*
 * These tests change the order queue over HTTP under /control and watch the effect on STOMP
 * subscribers. A POST is answered directly, while the resulting snapshot arrives separately on
 * each subscribed WebSocket, so the tests wait for a given number of MESSAGE frames and compare
 * the body of the latest. The first of those is the snapshot sent on subscribing, which puts the
 * first change at number two. Dropping connections and the timed kitchen simulator are checked
 * through the same peers.
 */
#include "devserver_fixture.h"
#include "endpoints.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

namespace pellora::devserver::testing {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;
using ::testing::ElementsAre;

class DevServerControlApiTest : public DevServerTest {
 protected:
  // Initialised after the base constructor has started the default server, so signIn already has
  // something to talk to. A test that calls start again signs in anew.
  std::string token = signIn()["access_token"].get<std::string>();

  // The body of `peer`'s latest MESSAGE once it has `count` of them.
  static std::string message(StompPeer& peer, std::size_t count) {
    // waitFor gives the latest match, so an unexpected extra message shows up as a wrong body
    // rather than going unnoticed.
    const auto frame = peer.waitFor("MESSAGE", count);
    return frame ? frame->body : "<none>";
  }
};

TEST_F(DevServerControlApiTest, EveryChangeIsPublishedToEverySubscriberAsAFullSnapshot) {
  auto first = subscribedPeer(token);
  auto second = subscribedPeer(token);

  EXPECT_EQ(postJson("/control/orders", R"({"number":7})").status, 200u);
  EXPECT_EQ(postJson("/control/orders", R"({"number":8})").status, 200u);
  // Message 1 is the empty snapshot from subscribing, 2 lists order 7, and 3 lists 7 and 8.
  EXPECT_EQ(message(*first, 3), R"({"preparing":[7,8],"ready":[],"newlyReadyNumber":null})");

  const auto ready = postJson("/control/orders/7/ready");
  EXPECT_EQ(ready.status, 200u);
  EXPECT_EQ(ready.header("Content-Type"), "application/json;charset=UTF-8");
  EXPECT_EQ(ready.json()["ready"], nlohmann::json::array({7}));
  const std::string announced = R"({"preparing":[8],"ready":[7],"newlyReadyNumber":7})";
  EXPECT_EQ(message(*first, 4), announced);
  EXPECT_EQ(message(*second, 4), announced);

  EXPECT_EQ(postJson("/control/orders/7/collect").status, 200u);
  EXPECT_EQ(message(*first, 5), R"({"preparing":[8],"ready":[],"newlyReadyNumber":null})");

  // A late subscriber gets the lists, without replaying an announcement.
  postJson("/control/orders/8/ready");
  // This peer's count starts at 1 again, whereas the two earlier peers have been sent the change
  // to order 8 as their sixth message.
  auto late = subscribedPeer(token);
  EXPECT_EQ(message(*late, 1), R"({"preparing":[],"ready":[8],"newlyReadyNumber":null})");

  const auto state = get("/control/state").json();
  EXPECT_EQ(state["ready"], nlohmann::json::array({8}));
  // first, second and late are all still in scope, and a peer closes its socket only when
  // destroyed, hence three of each.
  EXPECT_EQ(state["connections"], 3);
  EXPECT_EQ(state["subscriptions"], 3);
}

TEST_F(DevServerControlApiTest, RefusedChangesPublishNothing) {
  auto peer = subscribedPeer(token);
  postJson("/control/orders", R"({"number":5})");

  EXPECT_EQ(postJson("/control/orders", R"({"number":5})").status, 409u);
  EXPECT_EQ(postJson("/control/orders", R"({"number":"6"})").status, 400u);
  EXPECT_EQ(postJson("/control/orders", R"({"number":6.5})").status, 400u);
  EXPECT_EQ(postJson("/control/orders", "not json").status, 400u);
  EXPECT_EQ(postJson("/control/orders/99/ready").status, 404u);
  EXPECT_EQ(postJson("/control/orders/5/collect").status, 409u) << "not ready yet";
  EXPECT_EQ(postJson("/control/orders/5/bake").status, 404u);
  EXPECT_EQ(get("/control/orders").status, 405u);

  // The next message is the next successful change: nothing went out in between.
  postJson("/control/orders/5/ready");
  // Message 1 came from subscribing and 2 from adding order 5, so a refused request that published
  // would have taken place 3.
  EXPECT_EQ(message(*peer, 3), R"({"preparing":[],"ready":[5],"newlyReadyNumber":5})");
  EXPECT_EQ(peer->count("MESSAGE"), 3u);
}

TEST_F(DevServerControlApiTest, DropClosesEveryWebSocket) {
  auto first = subscribedPeer(token);
  auto second = subscribedPeer(token);
  EXPECT_EQ(postJson("/control/drop").status, 200u);
  EXPECT_TRUE(first->waitUntilClosed());
  EXPECT_TRUE(second->waitUntilClosed());
  // 1001 is the WebSocket code for "going away", sent in an orderly close.
  EXPECT_EQ(first->closeCode(), 1001);

  auto third = subscribedPeer(token);
  EXPECT_EQ(postJson("/control/drop", R"({"abrupt":true})").status, 200u);
  EXPECT_TRUE(third->waitUntilClosed());
  EXPECT_EQ(third->closeCode(), 0) << "no close frame";
  // Polled, because the client can see its socket end before the server's count has reached zero.
  EXPECT_TRUE(runUntil([&] { return get("/control/state").json()["connections"] == 0; }));
}

TEST_F(DevServerControlApiTest, TheKitchenSimulatorKeepsTheQueueMoving) {
  DevServerOptions options;
  options.simulatePeriod = 4s;
  start(options);
  token = signIn()["access_token"].get<std::string>();
  auto peer = subscribedPeer(token);
  EXPECT_NE(message(*peer, 1), R"({"preparing":[],"ready":[],"newlyReadyNumber":null})")
      << "the kitchen is at work from the start";

  constexpr std::size_t kSteps = 40;
  for (std::size_t step = 1; step <= kSteps; ++step) {
    clock.advance(4s);
    // Waiting before the next advance ties each period to its own message: after step 40 the peer
    // holds 41, the first being the subscription's snapshot.
    ASSERT_TRUE(peer->waitFor("MESSAGE", 1 + step)) << "one change per period";
  }
  std::size_t announcements = 0;
  std::set<std::int64_t> seenReady;
  // The peer recorded everything, so the invariants are checked afterwards over the whole run;
  // CONNECTED is among the frames and is skipped.
  for (const auto& frame : peer->frames()) {
    if (frame.command != "MESSAGE") continue;
    const auto body = nlohmann::json::parse(frame.body);
    const auto preparing = body["preparing"].get<std::vector<std::int64_t>>();
    const auto ready = body["ready"].get<std::vector<std::int64_t>>();
    for (const auto number : ready) {
      EXPECT_EQ(std::count(preparing.begin(), preparing.end(), number), 0) << frame.body;
    }
    if (!body["newlyReadyNumber"].is_null()) {
      ++announcements;
      const auto number = body["newlyReadyNumber"].get<std::int64_t>();
      // A newly ready order is expected at the end of the ready list.
      EXPECT_EQ(ready.back(), number) << frame.body;
      // insert reports false for a number already in the set, which catches a second announcement
      // of the same order.
      EXPECT_TRUE(seenReady.insert(number).second) << "announced once: " << frame.body;
    }
  }
  EXPECT_GT(announcements, 5u);
}

}  // namespace
}  // namespace pellora::devserver::testing
