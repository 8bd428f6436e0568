/*
 * Drives coroutines against a virtual clock and a hand-pumped GLib main context, so waiting,
 * cancelling and destroying are checked without real delays. Each sleep runs in a coroutine that
 * writes its ending into a shared string, which the test compares between steps. The clock is
 * created before the sleep starts, because the timer has to land on it.
 */
#include "async/sleep.h"
#include "async/glib_error.h"
#include "async/gobject_ptr.h"
#include "async/task.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace pellora::async;
using pellora::testing::pumpMainContext;
using pellora::testing::VirtualClock;

namespace {

// Records how a sleep ended: "woke", "cancelled", or "" while still asleep.
Task<void> sleeper(Duration delay, GCancellable* token, std::shared_ptr<std::string> outcome) {
  // The shared pointer is held by value in the coroutine frame, so the string lives as long as the
  // coroutine may write to it. The token is a bare pointer on which this coroutine takes no
  // reference.
  try {
    co_await sleep(delay, token);
    *outcome = "woke";
  } catch (const GlibError& error) {
    *outcome = error.cancelled() ? "cancelled" : "other error";
  }
}

}  // namespace

TEST(SleepTest, WakesOnlyWhenTheClockReachesTheDelay) {
  VirtualClock clock;
  auto outcome = std::make_shared<std::string>();
  spawn(sleeper(30s, nullptr, outcome));
  // One millisecond short of 30 s, so a delay rounded down would show here.
  clock.advance(29999ms);
  EXPECT_EQ(*outcome, "");
  clock.advance(1ms);
  EXPECT_EQ(*outcome, "woke");
}

TEST(SleepTest, CancelEndsTheWaitEarlyFromTheMainLoop) {
  VirtualClock clock;
  auto token = adopt(g_cancellable_new());
  auto outcome = std::make_shared<std::string>();
  spawn(sleeper(5s, token.get(), outcome));
  g_cancellable_cancel(token.get());
  // The wake-up is a main-loop event, never a call from inside g_cancellable_cancel.
  EXPECT_EQ(*outcome, "");
  pumpMainContext();
  EXPECT_EQ(*outcome, "cancelled");
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(SleepTest, AlreadyCancelledTokenThrowsWithoutWaiting) {
  VirtualClock clock;
  auto token = adopt(g_cancellable_new());
  g_cancellable_cancel(token.get());
  auto outcome = std::make_shared<std::string>();
  spawn(sleeper(5s, token.get(), outcome));
  // There is no pump before this check: the exception has to arrive while spawn is still running
  // the coroutine.
  EXPECT_EQ(*outcome, "cancelled");
}

TEST(SleepTest, DestroyingTheSleepingTaskRemovesItsTimerAndCancelSource) {
  VirtualClock clock;
  auto token = adopt(g_cancellable_new());
  auto outcome = std::make_shared<std::string>();
  {
    auto task = sleeper(5s, token.get(), outcome);
    task.start();
    EXPECT_EQ(clock.pendingTimers(), 1u);
  }
  EXPECT_EQ(clock.pendingTimers(), 0u);
  // Cancelling, pumping and passing the 5 s mark give any leftover source its chance to resume the
  // destroyed frame.
  g_cancellable_cancel(token.get());
  pumpMainContext();
  clock.advance(10s);
  EXPECT_EQ(*outcome, "");
}

TEST(SleepTest, NextTurnResumesFromTheMainLoop) {
  bool resumed = false;
  // The flag is a parameter, not a capture: the closure is a temporary that is gone when the
  // coroutine resumes, while parameters are copied into the frame.
  auto task = [](bool* flag) -> Task<void> {
    co_await nextTurn();
    *flag = true;
  }(&resumed);
  task.start();
  EXPECT_FALSE(resumed);
  pumpMainContext();
  EXPECT_TRUE(resumed);
}
