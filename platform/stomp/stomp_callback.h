#pragma once

#include <utility>

namespace pellora::stomp {

// Calls a user callback when one is set. What it throws is dropped: it must not unwind through
// GLib, nor stop the frames behind the one it was called for.
template <class Callback, class... Args>
void callIfSet(const Callback& callback, Args&&... args) noexcept {
  if (!callback) return;
  try {
    callback(std::forward<Args>(args)...);
  } catch (...) {
    // Dropped, see above.
  }
}

}  // namespace pellora::stomp
