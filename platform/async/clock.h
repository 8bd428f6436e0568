#pragma once

#include "date_time.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pellora::async {

// Every "now" and every timer of the program goes through the one installed clock, so tests can
// replace real time with a virtual clock and advance it.
class Clock {
 public:
  using TimerId = std::uint64_t;
  virtual ~Clock() = default;
  // The wall clock: for dates and expiries. It may jump when the system time is set.
  virtual DateTime now() const = 0;
  // Time since an arbitrary origin that never jumps: for periods and silences, which a wall clock
  // set forward or back would stretch or cut short.
  virtual Duration elapsed() const = 0;
  // Calls `fire` once, from the main loop, when `delay` has passed.
  virtual TimerId schedule(Duration delay, std::function<void()> fire) = 0;
  // Cancels a scheduled call; unknown or already fired ids are ignored.
  virtual void cancel(TimerId id) = 0;
};

// The installed clock: the system clock unless a test installed another.
Clock& clock();
// Installs `replacement` (nullptr restores the system clock). The caller keeps ownership.
void installClock(Clock* replacement);

// A one-shot timer; destroying or cancelling the handle cancels the call.
class Timer {
 public:
  Timer() = default;
  static Timer after(Duration delay, std::function<void()> fire);
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  void cancel();
  // True from the start until it fires or is cancelled.
  bool isActive() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A timer that fires every `period` until the handle is cancelled or destroyed. Ticks are
// scheduled from the planned time of the previous one, so they do not drift.
class PeriodicTimer {
 public:
  PeriodicTimer() = default;
  static PeriodicTimer every(Duration period, std::function<void()> tick);
  PeriodicTimer(PeriodicTimer&&) noexcept = default;
  PeriodicTimer& operator=(PeriodicTimer&& other) noexcept;
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  ~PeriodicTimer() { cancel(); }

  void cancel();
  bool isActive() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pellora::async
