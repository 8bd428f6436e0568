#pragma once

#include "async/task.h"
#include "virtual_clock.h"

#include <chrono>
#include <stdexcept>

namespace pellora::testing {

// Starts `task` and pumps the main loop until it finishes; gives its result or rethrows its
// error. A task still running after `limit` of real time fails the test with an exception.
template <class T>
T runTask(async::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  task.start();
  if (!runUntil([&] { return task.done(); }, limit)) {
    throw std::runtime_error("task did not finish in time");
  }
  return task.result();
}

}  // namespace pellora::testing
