#pragma once

#include "async/date_time.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>

namespace pellora::host {

// How far the content is moved from its place, in logical pixels.
struct Offset {
  int x = 0;
  int y = 0;
  bool operator==(const Offset&) const = default;
};

// The farthest the content ever moves from its place, in each direction.
inline constexpr int kBurnInReach = 4;
inline constexpr async::Duration kBurnInStepPeriod = std::chrono::minutes(3);

// Where the content is after `step` steps: a walk back and forth through every offset of the
// square within kBurnInReach, one pixel on one axis per step, starting at the centre.
Offset burnInOffset(std::int64_t step);

// A container for a window's whole content that protects a screen left on all day from burn-in:
// every `period` (at the earliest) it moves its child one step along the burn-in path. The child
// is 2 * kBurnInReach larger than the container in each dimension, so no edge ever shows. A step
// waits for a frame in which nothing animated, so it never lands in the middle of an animation.
// Timers go through pellora::async::clock().
GtkWidget* burn_in_shift_new(async::Duration period = kBurnInStepPeriod);
Offset burn_in_shift_get_offset(GtkWidget* shift);

}  // namespace pellora::host
