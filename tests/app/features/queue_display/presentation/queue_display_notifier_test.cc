/*
 * Drives the queue board's state provider with hand-sent broadcasts and a virtual clock, so the
 * three-second showing of each announced number is checked without real waiting. Broadcasts enter
 * through the repository that overrides the real one in the container. The resulting states come
 * back two ways: read on demand, or logged by the subscription that openBoard() makes. A test has
 * to open the board before it sends anything.
 */
#include "features/queue_display/presentation/queue_display_notifier.h"

#include "features/queue_display/data/queue_display_repository_provider.h"
#include "silent_queue_display_repository.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace std::chrono_literals;
using namespace pellora;
using pellora::testing::pumpMainContext;

namespace {

// A feed the test fills by hand; it counts the streams handed out and their cancellations.
using ManualQueueRepository = pellora::testing::SilentQueueDisplayRepository;

class QueueDisplayNotifierTest : public ::testing::Test {
 protected:
  QueueDisplayNotifierTest()
      : repository(std::make_shared<ManualQueueRepository>()),
        container({queueDisplayRepositoryProvider.overrideWithValue(repository)}) {}

  void openBoard() {
    board = container.listen(queueDisplayProvider,
                             [this](const QueueDisplayState&, const QueueDisplayState& next) {
                               // Logs the overlay on every notification, even when only the
                               // columns changed, so one value can stand for a column update.
                               overlays.push_back(next.activeOverlayNumber());
                               ++notifications;
                             });
  }
  QueueDisplayState state() { return container.read(queueDisplayProvider); }
  std::optional<std::int64_t> overlay() { return state().activeOverlayNumber(); }

  // Declared before the container, so it is constructed first and destroyed after it.
  pellora::testing::VirtualClock clock;
  std::shared_ptr<ManualQueueRepository> repository;
  providers::ProviderContainer container;
  providers::ProviderSubscription board;
  std::vector<std::optional<std::int64_t>> overlays;
  int notifications = 0;
};

TEST_F(QueueDisplayNotifierTest,
       NumbersAnnouncedCloseTogetherAreShownOneAfterAnotherForThreeSeconds) {
  openBoard();
  EXPECT_EQ(state(), QueueDisplayState());
  repository->send({.preparing = {8}, .ready = {7}, .newlyReadyNumber = 7});
  clock.advance(500ms);
  repository->send({.ready = {7, 8}, .newlyReadyNumber = 8});
  EXPECT_EQ(overlay(), 7);
  EXPECT_EQ(state().ready(), std::vector<std::int64_t>({7, 8}));  // columns change at once

  // 500 ms have already passed, so this reaches 2999 ms of 7's showing and the next step completes
  // 3 s. The 8 that arrived at 500 ms gets its own full 3 s from there.
  clock.advance(2499ms);
  EXPECT_EQ(overlay(), 7);
  clock.advance(1ms);
  EXPECT_EQ(overlay(), 8);
  clock.advance(3s);
  EXPECT_EQ(overlay(), std::nullopt);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(QueueDisplayNotifierTest, SameNumberTwiceIsShownTwiceWithAClearedStateBetween) {
  openBoard();
  repository->send({.ready = {5}, .newlyReadyNumber = 5});
  repository->send({.ready = {5}, .newlyReadyNumber = 5});
  // Two showings of 3 s each.
  clock.advance(6s);
  // Columns, then 5; cleared and shown again in one step; cleared at the end.
  EXPECT_EQ(overlays, (std::vector<std::optional<std::int64_t>>{std::nullopt, 5, std::nullopt, 5,
                                                                std::nullopt}));
}

TEST_F(QueueDisplayNotifierTest, RepeatedBroadcastNotifiesNobody) {
  openBoard();
  repository->send({.preparing = {1, 2}, .ready = {3}});
  // Taken as a baseline because one broadcast may notify more than once.
  const int before = notifications;
  repository->send({.preparing = {1, 2}, .ready = {3}});
  EXPECT_EQ(notifications, before);
  // The same numbers in another order count as a change.
  repository->send({.preparing = {2, 1}, .ready = {3}});
  EXPECT_EQ(notifications, before + 1);
}

TEST_F(QueueDisplayNotifierTest, LeavingTheBoardCancelsEverythingAndComingBackStartsClean) {
  openBoard();
  repository->send({.ready = {1, 2}, .newlyReadyNumber = 1});
  repository->send({.ready = {1, 2}, .newlyReadyNumber = 2});
  board.close();
  pumpMainContext();  // disposal comes shortly after the last subscriber left
  EXPECT_EQ(repository->cancellations, 1);
  EXPECT_EQ(clock.pendingTimers(), 0u);

  openBoard();
  EXPECT_EQ(state(), QueueDisplayState());
  // Longer than the 6 s both numbers would have needed.
  clock.advance(10s);
  EXPECT_EQ(overlay(), std::nullopt);  // the number that was waiting is not shown
  // One watch per opening, so coming back subscribed to a new stream.
  EXPECT_EQ(repository->watchCalls, 2);
}

}  // namespace
