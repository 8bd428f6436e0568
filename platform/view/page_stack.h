#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <vector>

namespace pellora::view {

// How a page of a stack is drawn right now.
struct PageLook {
  double opacity = 1.0;
  double offsetX = 0.0;  // to the right, in logical pixels
  bool drawn = true;     // false for a page covered by a page above it
};

// PageStack: the router's container, a stack of pages (one widget each) without a window of its
// own. A pushed page lies on top of the page beneath, which stays a child, alive, and keeps
// running; once it is fully covered it is no longer drawn (it is unmapped through its child
// visibility, so it takes no input either) and it shows again when the pages above it go.
//
// One transition, fade-forwards, serves pushes, pops and redirects, over transitionDuration: the
// page that comes in on top moves from a quarter of the width to the right into place while it
// fades in over the first three quarters of the time; the page it covers moves a quarter of the
// width to the left and fades out over the first quarter. A pop runs the other way: the leaving
// page moves out to the right and fades over the first quarter, the page beneath comes back from
// the left and fades in over the first three quarters. Every movement follows Curves::emphasized,
// every fade is linear. While the pages move they stand on the stack's CSS background (the theme
// gives it the surface colour), so nothing shows through the gaps; at rest nothing is painted
// beneath the top page.
// An operation that arrives during a transition turns the pages around from where they are, and
// going back to the page that was on top before takes as long as the pages have come so far.
// While a transition runs, pointer input is held back from every page (a pop must not reach the
// page that is leaving), and only the top page takes keyboard focus. A page that leaves the
// stack is removed when it is out of sight, which destroys it unless somebody else holds a
// reference. While the stack is not on screen, or has nothing to show yet, changes happen at once.
// There is a tick callback only while a transition runs.
class PageStack {
 public:
  static constexpr std::chrono::milliseconds transitionDuration{450};
  // How far a page moves, as a share of the stack's width.
  static constexpr double shiftShare = 0.25;

  static GType type();

  static GtkWidget* create();

  // Puts page (shown with gtk_widget_show, not a child yet) on top. gtk_container_add pushes too.
  static void push(GtkWidget* stack, GtkWidget* page);
  // Takes the top page off, revealing the one beneath. Does nothing with one page or none.
  static bool pop(GtkWidget* stack);
  // Makes pages (bottom to top) the stack: pages that are already in it stay alive, the others
  // go. When the new top page was beneath the old one the pages above it go out as by a pop;
  // otherwise the new top comes in on top of everything, and the pages that are no longer in the
  // stack are removed once it covers them.
  static void replaceAll(GtkWidget* stack, const std::vector<GtkWidget*>& pages);

  // Bottom to top, without the pages that are only still leaving.
  static std::vector<GtkWidget*> pages(GtkWidget* stack);
  static GtkWidget* top(GtkWidget* stack);
  static bool isAnimating(GtkWidget* stack);
  // None when page is not (or no longer) a child of the stack.
  static std::optional<PageLook> lookOf(GtkWidget* stack, GtkWidget* page);
};

}  // namespace pellora::view
