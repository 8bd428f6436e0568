/*
 * Runs one-shot and periodic timers on virtual time, so that seconds pass without waiting. Each
 * test creates the clock before it starts a timer, advances it and then looks at what the
 * callbacks recorded. A timer depends on its handle: cancelling, destroying or overwriting the
 * handle ends it, so the tests keep the handles in locals.
 */
#include "async/clock.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using pellora::async::PeriodicTimer;
using pellora::async::Timer;
using pellora::testing::VirtualClock;

TEST(VirtualClockTest, FiresDueTimersInTimeOrderWithTiesInSchedulingOrder) {
  VirtualClock clock;
  const auto start = clock.now();
  std::vector<std::string> fired;
  auto late = Timer::after(
      3s, [&] { fired.push_back("3s@" + std::to_string((clock.now() - start) / 1s)); });
  auto first = Timer::after(1s, [&] { fired.push_back("1s-a"); });
  auto tie = Timer::after(1s, [&] { fired.push_back("1s-b"); });
  // Declared outside the callback, because a handle local to it would be destroyed on return and
  // end the timer. Its 2 s count from the firing time of 0.5 s, so it is due at 2.5 s, ahead of
  // the timer at 3 s.
  Timer chained;
  auto early = Timer::after(500ms, [&] {
    fired.push_back("0.5s");
    // A timer started by a firing timer falls due inside the same advance.
    chained = Timer::after(2s, [&] { fired.push_back("2.5s"); });
  });

  clock.advance(2s);
  EXPECT_EQ(fired, (std::vector<std::string>{"0.5s", "1s-a", "1s-b"}));
  EXPECT_TRUE(late.isActive());

  clock.advance(1s);
  EXPECT_EQ(fired, (std::vector<std::string>{"0.5s", "1s-a", "1s-b", "2.5s", "3s@3"}));
  EXPECT_FALSE(late.isActive());
  EXPECT_EQ(clock.now() - start, 3s);
}

TEST(VirtualClockTest, CancelledAndDestroyedTimersNeverFire) {
  VirtualClock clock;
  int fired = 0;
  auto cancelled = Timer::after(1s, [&] { ++fired; });
  cancelled.cancel();
  {
    auto dropped = Timer::after(1s, [&] { ++fired; });
  }
  auto replaced = Timer::after(1s, [&] { ++fired; });
  replaced = Timer::after(5s, [&] { fired += 10; });

  clock.advance(2s);
  EXPECT_EQ(fired, 0);
  // Just the 5 s timer is left. It adds 10 instead of 1, which shows which callback ran once the
  // time reaches 2 s + 3 s.
  EXPECT_EQ(clock.pendingTimers(), 1u);
  clock.advance(3s);
  EXPECT_EQ(fired, 10);
}

TEST(VirtualClockTest, PeriodicTimerTicksOnScheduleUntilCancelledFromItsOwnTick) {
  VirtualClock clock;
  const auto start = clock.now();
  std::vector<long> ticks;
  PeriodicTimer timer;
  timer = PeriodicTimer::every(1s, [&] {
    ticks.push_back((clock.now() - start) / 1ms);
    if (ticks.size() == 3) timer.cancel();
  });
  clock.advance(2500ms);
  EXPECT_EQ(ticks, (std::vector<long>{1000, 2000}));
  // Long enough for ten more ticks, but the one at 3000 ms cancels the timer from inside its own
  // callback.
  clock.advance(10s);
  EXPECT_EQ(ticks, (std::vector<long>{1000, 2000, 3000}));
  EXPECT_FALSE(timer.isActive());
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A time service setting the wall clock forward or back neither bunches ticks up nor holds them
// back.
TEST(VirtualClockTest, PeriodicTimerKeepsItsPeriodWhenTheWallClockIsSet) {
  VirtualClock clock;
  int ticks = 0;
  PeriodicTimer timer = PeriodicTimer::every(1s, [&] { ++ticks; });
  clock.advance(1500ms);
  // The tick due at 2 s still comes half a second after this jump, and the 60 s jumped over add
  // none.
  clock.stepWallClock(60s);
  clock.advance(1s);
  EXPECT_EQ(ticks, 2);
  clock.stepWallClock(-120s);
  clock.advance(1s);
  EXPECT_EQ(ticks, 3);
}

TEST(VirtualClockTest, HandleOutlivingTheClockIsHarmless) {
  Timer survivor;
  {
    VirtualClock clock;
    survivor = Timer::after(1s, [] { FAIL() << "fired after its clock was gone"; });
  }
  survivor.cancel();  // must not reach the destroyed clock
}
