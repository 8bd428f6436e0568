#pragma once

#include <gtk/gtk.h>

namespace pellora {

// An indeterminate circular progress indicator: an arc that grows and shrinks while it turns,
// drawn in the widget's CSS `color` (so it follows a theme change like a label does). It
// animates only while it is on screen, from the program's clock.
class CircularProgressIndicator {
 public:
  // `side` logical pixels square; the stroke lies inside that square.
  static GtkWidget* create(int side, double strokeWidth);
};

}  // namespace pellora
