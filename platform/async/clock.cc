/*
 * Keeps the one installed clock and builds one-shot and periodic timers on it. A timer handle owns
 * a small state that the callback given to the clock holds only weakly, so dropping the handle
 * silences a call still pending. Cancelling clears the active flag, then removes the clock's
 * entry, but only if no clock has been installed since the timer was made.
 */
#include "async/clock.h"

#include "async/system_clock.h"

namespace pellora::async {
namespace {

Clock* installed = nullptr;
// Changes whenever another clock is installed: a handle made on an earlier clock must not call
// into it any more (a test's virtual clock may be gone by then).
std::uint64_t generation = 0;

void cancelOn(Clock* owner, std::uint64_t ownerGeneration, Clock::TimerId id) {
  if (ownerGeneration == generation) owner->cancel(id);
}

}  // namespace

Clock& clock() {
  static SystemClock systemClock;
  return installed ? *installed : systemClock;
}

void installClock(Clock* replacement) {
  installed = replacement;
  ++generation;
}

struct Timer::State {
  Clock* owner = nullptr;
  std::uint64_t ownerGeneration = generation;
  Clock::TimerId id = 0;
  bool active = true;
};

Timer Timer::after(Duration delay, std::function<void()> fire) {
  Timer timer;
  timer.state_ = std::make_shared<State>();
  timer.state_->owner = &clock();
  std::weak_ptr<State> weak = timer.state_;
  // The active flag drops before the call, so isActive() is already false inside `fire`, which may
  // start a new timer in the same handle.
  timer.state_->id = clock().schedule(delay, [weak, fire = std::move(fire)] {
    auto state = weak.lock();
    if (!state || !state->active) return;
    state->active = false;
    fire();
  });
  return timer;
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    // Without this the replaced timer's entry would stay in the clock until due, though it would
    // then do nothing.
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Timer::cancel() {
  if (!state_) return;
  if (state_->active) {
    state_->active = false;
    cancelOn(state_->owner, state_->ownerGeneration, state_->id);
  }
  state_.reset();
}

bool Timer::isActive() const {
  return state_ && state_->active;
}

struct PeriodicTimer::State : std::enable_shared_from_this<PeriodicTimer::State> {
  Clock* owner = nullptr;
  std::uint64_t ownerGeneration = generation;
  Clock::TimerId id = 0;
  bool active = true;
  Duration period{};
  Duration nextDue{};
  std::function<void()> tick;

  void scheduleNext() {
    // Counts from the planned time, not from now: with a period of 10 s, a tick planned for 110 s
    // but run at 110.3 s is followed by a delay of 9.7 s, to 120 s.
    nextDue = nextDue + period;
    std::weak_ptr<State> weak = weak_from_this();
    id = owner->schedule(nextDue - owner->elapsed(), [weak] {
      auto state = weak.lock();
      if (!state || !state->active) return;
      // Planned before the tick runs, so a tick that cancels the timer also removes this next
      // call.
      state->scheduleNext();
      // Keep the state alive while the tick runs: it may cancel the timer.
      auto tick = state->tick;
      tick();
    });
  }
};

PeriodicTimer PeriodicTimer::every(Duration period, std::function<void()> tick) {
  PeriodicTimer timer;
  timer.state_ = std::make_shared<State>();
  timer.state_->owner = &clock();
  timer.state_->period = period;
  timer.state_->nextDue = clock().elapsed();
  timer.state_->tick = std::move(tick);
  timer.state_->scheduleNext();
  return timer;
}

PeriodicTimer& PeriodicTimer::operator=(PeriodicTimer&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

void PeriodicTimer::cancel() {
  if (!state_) return;
  if (state_->active) {
    state_->active = false;
    cancelOn(state_->owner, state_->ownerGeneration, state_->id);
  }
  state_.reset();
}

bool PeriodicTimer::isActive() const {
  return state_ && state_->active;
}

}  // namespace pellora::async
