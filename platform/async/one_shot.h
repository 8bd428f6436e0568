#pragma once

#include "async/task.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pellora::async {

// A value that arrives once, for any number of coroutines: `co_await shot.wait()` suspends until
// `complete(value)`, which resumes the waiters right there, in the order they began to wait; a
// wait that begins afterwards gives the value at once. Each waiter gets a copy of the value. A
// waiting frame that is destroyed first is skipped, never resumed. Copies share one value, so
// one copy can be kept by whoever completes it and another by whoever waits. `OneShot<void>` is
// a plain event: `complete()`.
template <class T = void>
class OneShot {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct Waiter {
    std::coroutine_handle<> handle;
  };
  struct State {
    std::optional<Stored> value;
    std::vector<std::shared_ptr<Waiter>> waiters;
  };

  // The frame of one wait() registers here; its destruction before `complete` takes it back out.
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Awaiter(Awaiter&&) = delete;
    ~Awaiter() {
      // A waiting frame that is destroyed must not be resumed later, nor by a `complete` that
      // is resuming the frames ahead of it at this moment (it holds its own list).
      if (!waiter_ || !waiter_->handle) return;
      waiter_->handle = {};
      std::erase(state_->waiters, waiter_);
    }
    bool await_ready() const noexcept { return state_->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) {
      waiter_ = std::make_shared<Waiter>(Waiter{handle});
      state_->waiters.push_back(waiter_);
    }
    T await_resume() const {
      if constexpr (!std::is_void_v<T>) return *state_->value;
    }

   private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Waiter> waiter_;
  };

 public:
  // Waits for the value. The wait is a Task of its own, so it can be returned where a Task is
  // expected, and destroying it (with the frame that awaits it) ends the wait.
  Task<T> wait() const { return waitOn(state_); }

  // Hands over the value and resumes the waiters before returning. A second completion is a
  // mistake: it throws std::logic_error (check isCompleted() where an outcome may come twice).
  void complete(Stored value) const requires(!std::is_void_v<T>) { settle(std::move(value)); }
  void complete() const requires std::is_void_v<T> { settle(Stored{}); }

  bool isCompleted() const { return state_->value.has_value(); }
  // True while a frame waits that `complete` has not yet begun to resume.
  bool isWaiting() const { return !state_->waiters.empty(); }

 private:
  static Task<T> waitOn(std::shared_ptr<State> state) {
    // A named awaiter: g++ 12 destroys a braced temporary in a co_await expression twice.
    Awaiter awaiter(std::move(state));
    if constexpr (std::is_void_v<T>) {
      co_await awaiter;
    } else {
      T value = co_await awaiter;
      co_return std::move(value);
    }
  }

  void settle(Stored value) const {
    // Held here: a resumed frame may destroy this OneShot and every other copy of it.
    const std::shared_ptr<State> state = state_;
    if (state->value) throw std::logic_error("OneShot completed twice");
    state->value.emplace(std::move(value));
    // Taken first: resumed frames may begin new waits or destroy the frames waiting behind them.
    const auto waiters = std::exchange(state->waiters, {});
    for (const auto& waiter : waiters) {
      if (const auto handle = std::exchange(waiter->handle, {})) handle.resume();
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace pellora::async
