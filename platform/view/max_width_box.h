#pragma once

#include <gtk/gtk.h>

namespace pellora::view {

// MaxWidthBox: a container with one child that is never wider than a limit. Wider allocations
// give the child the limit, centred; narrower ones pass through. Wrapping labels inside then
// wrap at the limit instead of growing the column.
class MaxWidthBox {
 public:
  static GType type();
  static GtkWidget* create(GtkWidget* child, int maxWidth);
};

}  // namespace pellora::view
