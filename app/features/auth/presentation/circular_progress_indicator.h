#pragma once

#include "async/date_time.h"

#include <gtk/gtk.h>

namespace pellora {

// An indeterminate circular progress indicator drawn in the widget's CSS `color` (so it follows a
// theme change like a label does). It animates only while it is on screen, from the program's
// clock, and redraws only its own square.
class CircularProgressIndicator {
 public:
  enum class Motion {
    // An arc that grows and shrinks while it turns: lively, but its ends move fast, so it needs
    // many frames a second (see framePeriod). For waits of seconds.
    GrowAndShrink,
    // An arc of constant length that turns at an even pace: it looks smooth with a few frames a
    // second, so it costs little. For waits of hours, such as a code nobody has approved yet.
    SteadyTurn,
  };

  // `side` logical pixels square; the stroke lies inside that square.
  static GtkWidget* create(int side, double strokeWidth, Motion motion = Motion::GrowAndShrink);

  // How far the program's clock moves between two frames of an indicator of `side` pixels with
  // `motion`. With GrowAndShrink the arc's ends travel a distance in proportion to the side, so a
  // small indicator takes as even steps with fewer frames: 36 pixels and more get a frame on every
  // display frame (1/60 s), 18 pixels every other one (1/30 s). A SteadyTurn moves its ends by
  // 2 pixels from one frame to the next (18 pixels: 7 frames a second).
  static async::Duration framePeriod(int side, Motion motion = Motion::GrowAndShrink);
};

}  // namespace pellora
