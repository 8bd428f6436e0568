#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellora::preferences::detail {

// A yes/no outcome that any number of coroutines wait for. `complete` resumes them right there,
// in the order they began to wait; a waiting frame that is destroyed first is skipped. Copies
// share one outcome.
class Completion {
  struct Waiter {
    std::coroutine_handle<> handle;
  };
  struct State {
    std::optional<bool> value;
    std::vector<std::shared_ptr<Waiter>> waiters;
  };

 public:
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Awaiter(Awaiter&&) = delete;
    ~Awaiter() {
      if (waiter_) waiter_->handle = {};
    }
    bool await_ready() const noexcept { return state_->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) {
      waiter_ = std::make_shared<Waiter>(Waiter{handle});
      state_->waiters.push_back(waiter_);
    }
    bool await_resume() const noexcept { return *state_->value; }

   private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Waiter> waiter_;
  };

  Awaiter wait() const { return Awaiter(state_); }

  void complete(bool value) const {
    state_->value = value;
    // Resumed frames may start new waits on other completions; this list is taken first.
    const auto waiters = std::exchange(state_->waiters, {});
    for (const auto& waiter : waiters) {
      if (auto handle = std::exchange(waiter->handle, {})) handle.resume();
    }
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace pellora::preferences::detail
