#pragma once

#include "async/clock.h"

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace pellora::testing {

// A clock that only moves when the test says so. Constructing it installs it as the program's
// clock; destroying it restores the system clock.
class VirtualClock : public async::Clock {
 public:
  explicit VirtualClock(async::DateTime start = async::DateTime::local(2026, 3, 14, 12, 0, 0));
  ~VirtualClock() override;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  async::DateTime now() const override { return now_; }
  async::Duration elapsed() const override { return elapsed_; }
  TimerId schedule(async::Duration delay, std::function<void()> fire) override;
  void cancel(TimerId id) override;

  // Moves time forward by `by`: every timer that falls due fires in time order (ties in the
  // order they were scheduled), with the main context pumped after each, so work the timer
  // starts (coroutines, idle callbacks, timers it schedules itself) runs at that moment.
  void advance(async::Duration by);
  std::size_t pendingTimers() const { return timers_.size(); }
  // Sets the wall clock forward (or back, with a negative step) as a time service would, with no
  // time passing: timers and elapsed time stay where they are.
  void stepWallClock(async::Duration by) { now_ = now_ + by; }

 private:
  void moveTo(async::Duration elapsed);

  async::DateTime now_;
  async::Duration elapsed_{};
  TimerId nextId_ = 1;
  // key: (elapsed time due in microseconds, id) keeps time order with ties in scheduling order.
  std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> timers_;
};

// Dispatches everything that is ready on the default main context, without blocking.
void pumpMainContext();
// Pumps the main context (blocking on real events) until `done` holds or `limit` of real time
// has passed; returns whether `done` holds. For real sockets, which run in real time, and for
// things outside the process (it asks `done` again at least every 20 ms).
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace pellora::testing
