#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <vector>

namespace pellora::view {

// How a page of a stack is drawn right now.
struct PageLook {
  double opacity = 1.0;
  double offsetY = 0.0;  // downwards, in logical pixels
  bool drawn = true;     // false for a page covered by a page above it
};

// PageStack: the router's container, a stack of pages (one widget each) without a window of its
// own. A pushed page lies on top of the page beneath, which stays a child, alive, and keeps
// running; once it is fully covered it is no longer drawn (it is unmapped through its child
// visibility, so it takes no input either) and it shows again when the pages above it go.
//
// One transition serves pushes, pops and redirects: a page comes in by fading in while it slides
// up by slideDistance into place, and goes out the same way backwards, over transitionDuration.
// An operation that arrives during a transition turns the pages around from where they are.
// While a transition runs, pointer input is held back from every page (a pop must not reach the
// page that is leaving), and only the top page takes keyboard focus. A page that leaves the
// stack is removed when it is out of sight, which destroys it unless somebody else holds a
// reference. While the stack is not on screen, or has nothing to show yet, changes happen at once.
// There is a tick callback only while a transition runs.
class PageStack {
 public:
  static constexpr std::chrono::milliseconds transitionDuration{300};
  static constexpr double slideDistance = 32.0;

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
