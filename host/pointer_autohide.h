#pragma once

#include "async/date_time.h"

#include <gtk/gtk.h>

#include <chrono>

namespace pellora::host {

inline constexpr async::Duration kPointerIdleTime = std::chrono::seconds(3);

// Hides the pointer over `window` once it has not moved for `idle` while the window is shown, and
// brings it back at the next motion, so staff can still reach the buttons. Lasts as long as the
// window; timers go through pellora::async::clock(). Call before the window is realized.
void hide_pointer_when_idle(GtkWindow* window, async::Duration idle = kPointerIdleTime);

}  // namespace pellora::host
