#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace pellora::view {

// A button that a press of the pointer or a finger only works when held: a wall screen's staff
// button that a passing customer's tap must not work. Once attached:
//
//   - a press starts a ring that fills around the button, clockwise from the top, over
//     `holdDuration`; when it is full the button is clicked, while still held. Letting go
//     earlier, or sliding off the button, does nothing; a release over the button (a tap) shows
//     a small hint under it for `hintDuration`.
//   - Enter and Space on the focused button, and the accessibility action, click it at once:
//     they are not a stranger's hand. What tells them apart is the event being handled when the
//     button clicks: the release of a press, or anything else.
//   - the button's own feedback (the ink's state layers and splashes) shows as before.
//
// Attach it before connecting "clicked" handlers of your own: it stops the clicks it refuses
// before they reach them. The ring and the hint end with the button.
class HoldToActivate {
 public:
  static constexpr std::chrono::seconds holdDuration{2};
  static constexpr std::chrono::seconds hintDuration{3};
  static constexpr double ringWidth = 3.0;
  // The hint is a GtkPopover with this style class, holding one label.
  static constexpr const char* hintStyleClass = "hold-hint";

  static void attach(GtkWidget* button, const std::string& hint, const GdkRGBA& ringColor);
  static void setRingColor(GtkWidget* button, const GdkRGBA& ringColor);
  // Ends a hold that runs, as if the press had slid off: the button no longer takes the pointer
  // (something now lies over it).
  static void cancel(GtkWidget* button);

  // What a test reads back.
  static bool isAttached(GtkWidget* button);
  // How full the ring is: 0 while not held, up to 1 at `holdDuration`.
  static double progress(GtkWidget* button);
  // The hint popover, shown or not; null until the first tap.
  static GtkWidget* hintOf(GtkWidget* button);
};

}  // namespace pellora::view
