#pragma once

#include <chrono>
#include <utility>

namespace pellora::testing {

// A call into a desktop service (sound, speech) must never wait for the service: one that did
// would wait for its answer, and a frozen service gives none at all. A call that never waits
// returns well within this; generous, so a busy machine never fails it.
inline constexpr std::chrono::milliseconds callThatNeverWaits{250};

// How long `call()` took, in real time.
template <class Call>
std::chrono::microseconds durationOf(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  std::forward<Call>(call)();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

}  // namespace pellora::testing
