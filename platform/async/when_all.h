#pragma once

#include "async/one_shot.h"
#include "async/task.h"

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
  OneShot<> allFinished;
};

inline Task<void> runForWhenAll(Task<void> task, std::shared_ptr<WhenAllState> state,
                                std::size_t index) {
  try {
    co_await std::move(task);
  } catch (...) {
    state->errors[index] = std::current_exception();
  }
  if (--state->remaining == 0) state->allFinished.complete();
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
  if (state->remaining > 0) co_await state->allFinished.wait();
  for (const auto& error : state->errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace pellora::async
