/*
 * Moves an AnimationController along by advancing a VirtualClock and checks its value, its status
 * reports and the timers it leaves behind. No widget is attached, so no frames arrive and progress
 * shows only when a test asks for the value. The fixture records both callbacks, which lets a test
 * check the order of the statuses and the number of change reports.
 */
#include "view/animation_controller.h"

#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace pellora::view {
namespace {

using namespace std::chrono_literals;
using pellora::testing::VirtualClock;

class AnimationControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_.setOnStatus([this](AnimationStatus status) { statuses_.push_back(status); });
    controller_.setOnChanged([this] { ++changes_; });
  }

  // Declared before the controller, so it exists when the controller is built and outlives it.
  VirtualClock clock_;
  // 300 ms is the time for the whole way from 0 to 1; the expected values below are shares of it.
  AnimationController controller_{nullptr, 300ms};
  std::vector<AnimationStatus> statuses_;
  int changes_ = 0;
};

TEST_F(AnimationControllerTest, ForwardRunsLinearlyOverTheDurationAndLandsOnTime) {
  controller_.forward();
  EXPECT_TRUE(controller_.isAnimating());
  EXPECT_EQ(controller_.value(), 0.0);
  clock_.advance(75ms);
  // 75 of 300 ms is a quarter of the way; 150 ms more make 225 of 300, which is 0.75.
  EXPECT_DOUBLE_EQ(controller_.value(), 0.25);
  clock_.advance(150ms);
  EXPECT_DOUBLE_EQ(controller_.value(), 0.75);
  EXPECT_TRUE(controller_.isAnimating());
  clock_.advance(75ms);
  // The landing is compared exactly: the end value must be 1 itself, not a sum that comes close to
  // it.
  EXPECT_EQ(controller_.value(), 1.0);
  EXPECT_FALSE(controller_.isAnimating());
  EXPECT_EQ(statuses_, (std::vector{AnimationStatus::forward, AnimationStatus::completed}));
  EXPECT_EQ(changes_, 1) << "without a frame clock only the landing is reported";
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(AnimationControllerTest, AReversalTurnsAroundWhereItIsAndTakesTheShareOfTheWayBack) {
  controller_.forward();
  clock_.advance(120ms);
  ASSERT_DOUBLE_EQ(controller_.value(), 0.4);
  // The way back from 0.4 takes 0.4 of 300 ms, which is 120 ms, so 60 ms later the value is 0.2
  // and after another 60 ms it is 0.
  controller_.reverse();
  EXPECT_DOUBLE_EQ(controller_.value(), 0.4);
  clock_.advance(60ms);
  EXPECT_DOUBLE_EQ(controller_.value(), 0.2);
  clock_.advance(60ms);
  EXPECT_EQ(controller_.value(), 0.0);
  EXPECT_FALSE(controller_.isAnimating());
  EXPECT_EQ(statuses_, (std::vector{AnimationStatus::forward, AnimationStatus::reverse,
                                    AnimationStatus::dismissed}));
}

TEST_F(AnimationControllerTest, AnimateToFollowsItsCurveAndANewTargetStartsFromTheValueReached) {
  controller_.animateTo(1.0, 200ms, Curves::easeOutCubic);
  clock_.advance(100ms);
  const double reached = controller_.value();
  // 100 of 200 ms have passed, so the curve is read at 0.5.
  EXPECT_DOUBLE_EQ(reached, Curves::easeOutCubic.transform(0.5));

  // Without a curve argument the run is linear, so half of its 100 ms covers half of the distance
  // between the value reached and 0.2.
  controller_.animateTo(0.2, 100ms);
  EXPECT_DOUBLE_EQ(controller_.value(), reached);
  clock_.advance(50ms);
  EXPECT_DOUBLE_EQ(controller_.value(), reached + (0.2 - reached) * 0.5);
  clock_.advance(50ms);
  EXPECT_DOUBLE_EQ(controller_.value(), 0.2);
  EXPECT_EQ(controller_.status(), AnimationStatus::dismissed) << "came to rest moving down";
}

TEST_F(AnimationControllerTest, JumpsAndStopsLeaveNothingRunning) {
  // With no duration the end value, the status and one change report are there without the clock
  // moving.
  controller_.animateTo(1.0, 0ms);
  EXPECT_EQ(controller_.value(), 1.0);
  EXPECT_EQ(controller_.status(), AnimationStatus::completed);
  EXPECT_EQ(changes_, 1);

  controller_.reverse();
  // Half of the 300 ms back from 1 leaves the value at 0.5, where stop() has to hold it through
  // the second that follows.
  clock_.advance(150ms);
  controller_.stop();
  EXPECT_FALSE(controller_.isAnimating());
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  clock_.advance(1s);
  EXPECT_DOUBLE_EQ(controller_.value(), 0.5);

  controller_.forward();
  // Setting a value also ends the forward run that has just begun, and its timer goes with it.
  controller_.setValue(0.0);
  EXPECT_FALSE(controller_.isAnimating());
  EXPECT_EQ(controller_.status(), AnimationStatus::dismissed);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

// The callback destroys the controller that is calling it, so the controller must not touch its
// own members once a callback has returned.
TEST(AnimationController, MayBeDestroyedFromItsOwnCallbacks) {
  VirtualClock clock;
  for (const bool fromStatus : {true, false}) {
    auto controller = std::make_unique<AnimationController>(nullptr, 100ms);
    if (fromStatus) {
      controller->setOnStatus([&controller](AnimationStatus status) {
        // The forward report at the start passes by unused; only the one at the landing destroys
        // the controller.
        if (status == AnimationStatus::completed) controller.reset();
      });
    } else {
      // With no frames to report, the first change report is the one at the landing, so this run
      // ends at the same moment as the other.
      controller->setOnChanged([&controller] { controller.reset(); });
    }
    controller->forward();
    clock.advance(100ms);
    EXPECT_EQ(controller, nullptr);
  }
}

}  // namespace
}  // namespace pellora::view
