#pragma once

#include "async/date_time.h"
#include "view/curves.h"

#include <gtk/gtk.h>

#include <optional>

namespace pellora::view {

// How a child of a switcher is drawn right now.
struct CrossFadeLook {
  double opacity = 1.0;
  double scale = 1.0;  // about the centre of the switcher
};

// CrossFadeSwitcher: a container without a window of its own that shows one child and
// cross-fades to another. Every child has a progress u in [0, 1]: the incoming one moves to 1,
// the outgoing ones back to 0, each over the share of the duration that its distance is. A child
// is drawn with opacity t and scaled about the centre by scaleFrom + (1 - scaleFrom) * t, where
// t is u through the incoming curve for a child that started moving in, through the outgoing
// curve for one that started moving out. A switch in the middle of a transition turns the
// children around from where they are and keeps each child's curve until it rests, so nothing
// ever jumps; switching back to a child that is still fading out brings that same child back.
// All children are stacked and get the whole area (their alignment places them); the incoming
// one is on top. Outgoing children still take input until they have faded out; then they are
// removed, which destroys them unless somebody else holds a reference. There is a tick callback
// only while a transition runs.
class CrossFadeSwitcher {
 public:
  static GType type();

  static GtkWidget* create();

  // Makes child (null for nothing) the shown child; it is shown (gtk_widget_show) and taken in
  // if it is not a child yet. Switching to the shown child does nothing. While the switcher is
  // not on screen, or with a zero duration, the switch happens at once.
  // gtk_container_add is a switch at once.
  static void switchTo(GtkWidget* switcher, GtkWidget* child, async::Duration duration,
                       const Curve& curveIn, const Curve& curveOut, double scaleFrom);

  // For a child that covers its area with opaque paint and can apply an opacity to each of its
  // layers itself: the switcher then draws it without the offscreen group a fade otherwise needs
  // (a window-sized group costs a window-sized fill and composite every frame). While it is drawn,
  // opacityWhileDrawing(child) gives the opacity to apply (1 outside a fade). Layers that overlap
  // then blend a little differently during the fade than one flattened image would.
  static void paintOwnOpacity(GtkWidget* child);
  static double opacityWhileDrawing(GtkWidget* child);

  static GtkWidget* current(GtkWidget* switcher);
  // None when child is not (or no longer) a child of the switcher.
  static std::optional<CrossFadeLook> lookOf(GtkWidget* switcher, GtkWidget* child);
  static bool isAnimating(GtkWidget* switcher);
};

}  // namespace pellora::view
