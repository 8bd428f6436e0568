#pragma once

#include "async/date_time.h"

#include <gtk/gtk.h>

namespace pellora {

// An indeterminate circular progress indicator: an arc that grows and shrinks while it turns, in
// the widget's CSS `color` (the theme's progressIndicator.color, so it follows a theme change
// like a label does). It animates only while it is on screen, from the program's clock, and
// redraws only its own square.
class CircularProgressIndicator {
 public:
  // `side` logical pixels square; the stroke lies inside that square.
  static GtkWidget* create(int side, double strokeWidth);

  // How far the program's clock moves between two frames of an indicator of `side` pixels. The
  // arc's ends travel a distance in proportion to the side, so a small indicator takes as even
  // steps with fewer frames: 36 pixels and more get a frame on every display frame (1/60 s),
  // 18 pixels every other one (1/30 s).
  static async::Duration framePeriod(int side);
};

}  // namespace pellora
