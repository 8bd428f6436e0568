/*
 * Exercises a broadcast stream: a controller passes data, errors and closing to its listeners, and
 * each listener is tied to a subscription object. Delivery is synchronous, so the tests compare
 * the recorded calls right after add, addError or close without running a main loop. The
 * controller's two optional callbacks follow the listener count as it leaves zero and returns to
 * it.
 */
#include "async/stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using pellora::async::StreamController;
using pellora::async::StreamSubscription;

TEST(StreamTest, EveryListenerGetsEveryEventAndErrorsInOrder) {
  StreamController<int> controller;
  std::vector<std::string> seen;
  auto a =
      controller.stream().listen([&](const int& v) { seen.push_back("a" + std::to_string(v)); },
                                 [&](std::exception_ptr) { seen.push_back("a!"); });
  auto b =
      controller.stream().listen([&](const int& v) { seen.push_back("b" + std::to_string(v)); });
  controller.add(1);
  controller.addError(std::make_exception_ptr(std::runtime_error("boom")));
  controller.add(2);
  // Listener b has no error handler, so the error leaves just "a!" between the two rounds of data.
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a!", "a2", "b2"}));
}

TEST(StreamTest, OnCancelRunsOnlyWhenTheLastListenerLeaves) {
  int listens = 0;
  int cancels = 0;
  StreamController<int> controller([&] { ++listens; }, [&] { ++cancels; });
  std::optional<StreamSubscription> first = controller.stream().listen([](const int&) {});
  std::optional<StreamSubscription> second = controller.stream().listen([](const int&) {});
  EXPECT_EQ(listens, 1);
  // Destroying a subscription counts as leaving, just like cancel. One listener remains, so the
  // cancel callback has to wait.
  first.reset();
  EXPECT_EQ(cancels, 0);
  second->cancel();
  second->cancel();  // a second cancel is harmless
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(controller.hasListener());

  // The count goes from zero to one again, so the listen callback runs a second time.
  auto again = controller.stream().listen([](const int&) {});
  EXPECT_EQ(listens, 2);
}

TEST(StreamTest, ListenerCancellingDuringDeliveryStopsLaterListenersOfThatEventSafely) {
  StreamController<int> controller;
  std::vector<std::string> seen;
  // Declared before the first listener so that its lambda can refer to it; the real subscription
  // is assigned further down.
  StreamSubscription second;
  auto first = controller.stream().listen([&](const int&) {
    seen.push_back("first");
    second.cancel();
  });
  second = controller.stream().listen([&](const int&) { seen.push_back("second"); });
  // During the first event the second listener is cancelled before its turn, so it misses even
  // that one. The second event repeats the cancel on an ended subscription.
  controller.add(1);
  controller.add(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "first"}));
}

TEST(StreamTest, CloseEndsListenersAndLaterListenersAreDoneAtOnce) {
  int cancels = 0;
  StreamController<int> controller({}, [&] { ++cancels; });
  int done = 0;
  int data = 0;
  auto sub = controller.stream().listen([&](const int&) { ++data; }, {}, [&] { ++done; });
  controller.close();
  controller.add(1);
  // Listening to a closed stream calls the done handler inside listen, which brings the count from
  // 1 to 2. The value added after close reached nobody.
  auto late = controller.stream().listen([&](const int&) { ++data; }, {}, [&] { ++done; });
  EXPECT_EQ(done, 2);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(cancels, 0);  // closing is not a cancellation by listeners
}

TEST(StreamTest, SubscriptionOutlivingItsControllerIsHarmless) {
  StreamSubscription sub;
  int cancellations = 0;
  {
    StreamController<int> controller({}, [&cancellations] { ++cancellations; });
    sub = controller.stream().listen([](const int&) {});
    EXPECT_TRUE(sub.isActive());
  }
  // The controller is gone: cancelling ends the subscription and calls nothing of the
  // controller's, whose owner may be gone with it.
  sub.cancel();
  EXPECT_FALSE(sub.isActive());
  EXPECT_EQ(cancellations, 0);
}
