#pragma once

#include "async/task.h"

#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace pellora::async {

namespace detail {

struct WhenAllState {
  std::size_t remaining = 0;
  std::vector<std::exception_ptr> errors;
  std::coroutine_handle<> waiter;
};

struct WhenAllAwaiter {
  std::shared_ptr<WhenAllState> state;
  // A waiting frame that is destroyed must not be resumed by the last step to finish.
  ~WhenAllAwaiter() { state->waiter = {}; }
  bool await_ready() const noexcept { return state->remaining == 0; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
  void await_resume() const noexcept {}
};

inline Task<void> runForWhenAll(Task<void> task, std::shared_ptr<WhenAllState> state,
                                std::size_t index) {
  try {
    co_await std::move(task);
  } catch (...) {
    state->errors[index] = std::current_exception();
  }
  if (--state->remaining == 0 && state->waiter) std::exchange(state->waiter, {}).resume();
}

}  // namespace detail

// Starts every task at once, one after the other without waiting in between, then waits until
// all have finished. Rethrows the error of the first task (in the given order) that failed; the
// others have run regardless.
inline Task<void> whenAll(std::vector<Task<void>> tasks) {
  auto state = std::make_shared<detail::WhenAllState>();
  state->remaining = tasks.size();
  state->errors.resize(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    spawn(detail::runForWhenAll(std::move(tasks[i]), state, i));
  }
  // A named awaiter: g++ 12 destroys a braced temporary in a co_await expression twice.
  detail::WhenAllAwaiter awaiter{state};
  co_await awaiter;
  for (const auto& error : state->errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace pellora::async
