#pragma once

#include "async/task.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace pellora::testing {

// A value that a test hands to a waiting coroutine when it chooses: `co_await completer.wait()`
// suspends until `complete(value)`, which resumes the waiter right there.
template <class T>
class Completer {
 public:
  Completer() : state_(std::make_shared<State>()) {}

  async::Task<T> wait() const { return waitOn(state_); }
  void complete(T value) const {
    if (state_->value) throw std::logic_error("Completer completed twice");
    state_->value.emplace(std::move(value));
    if (auto waiter = std::exchange(state_->waiter, {})) waiter.resume();
  }
  bool isWaiting() const { return bool(state_->waiter); }
  bool isCompleted() const { return state_->value.has_value(); }

 private:
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };
  struct Awaiter {
    std::shared_ptr<State> state;
    // A waiting frame that is destroyed must not be resumed later.
    ~Awaiter() { state->waiter = {}; }
    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    T await_resume() { return std::move(*state->value); }
  };
  static async::Task<T> waitOn(std::shared_ptr<State> state) {
    // A named awaiter: g++ 12 destroys a braced temporary in a co_await expression twice.
    Awaiter awaiter{std::move(state)};
    T value = co_await awaiter;
    co_return value;
  }
  std::shared_ptr<State> state_;
};

}  // namespace pellora::testing
