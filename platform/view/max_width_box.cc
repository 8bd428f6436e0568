/*
 * Implements a GTK container that caps its child's width and centres it in any space left over.
 * Measuring and allocating apply the same limit, so the height requested for a width is the one
 * the child needs at its capped width. A missing or hidden child takes no space.
 */
#include "view/max_width_box.h"

#include <algorithm>

namespace pellora::view {
namespace {

struct PelloraMaxWidthBox {
  // GObject casts between the types by address, so the parent has to be the first member.
  GtkBin parent;
  int maxWidth;
};

struct PelloraMaxWidthBoxClass {
  GtkBinClass parentClass;
};

G_DEFINE_TYPE(PelloraMaxWidthBox, pellora_max_width_box, GTK_TYPE_BIN)

int limitOf(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, MaxWidthBox::type(), PelloraMaxWidthBox)->maxWidth;
}

GtkWidget* visibleChild(GtkWidget* widget) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child && gtk_widget_get_visible(child) ? child : nullptr;
}

void preferredWidth(GtkWidget* widget, int* minimum, int* natural) {
  *minimum = *natural = 0;
  if (GtkWidget* child = visibleChild(widget)) {
    gtk_widget_get_preferred_width(child, minimum, natural);
    const int limit = limitOf(widget);
    *minimum = std::min(*minimum, limit);
    *natural = std::min(*natural, limit);
  }
}

void preferredHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural) {
  *minimum = *natural = 0;
  if (GtkWidget* child = visibleChild(widget)) {
    // With a limit of 600, an offered width of 800 is measured at 600, where wrapped text is
    // taller.
    gtk_widget_get_preferred_height_for_width(child, std::min(width, limitOf(widget)), minimum,
                                              natural);
  }
}

void preferredHeight(GtkWidget* widget, int* minimum, int* natural) {
  int width = 0;
  int unused = 0;
  // Without a given width, the height is the one for the capped natural width.
  preferredWidth(widget, &unused, &width);
  preferredHeightForWidth(widget, width, minimum, natural);
}

GtkSizeRequestMode requestMode(GtkWidget*) {
  return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GtkWidget* child = visibleChild(widget);
  if (!child) return;
  GtkAllocation inner = *allocation;
  inner.width = std::min(allocation->width, limitOf(widget));
  // An allocation 1000 wide at x 20 with a limit of 600 puts the child at 20 + 200 = 220. An odd
  // pixel left over goes to the right.
  inner.x += (allocation->width - inner.width) / 2;
  gtk_widget_size_allocate(child, &inner);
  // The child's clip is set by its allocation, so it is read afterwards. The union keeps drawing
  // that reaches outside the box, such as a shadow, from being cut off.
  GdkRectangle clip;
  gtk_widget_get_clip(child, &clip);
  gdk_rectangle_union(&clip, allocation, &clip);
  gtk_widget_set_clip(widget, &clip);
}

void pellora_max_width_box_class_init(PelloraMaxWidthBoxClass* klass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->get_request_mode = requestMode;
  widgetClass->get_preferred_width = preferredWidth;
  widgetClass->get_preferred_height = preferredHeight;
  widgetClass->get_preferred_height_for_width = preferredHeightForWidth;
  widgetClass->size_allocate = sizeAllocate;
}

void pellora_max_width_box_init(PelloraMaxWidthBox* self) {
  self->maxWidth = G_MAXINT;
  // Without a window of its own the box shares its parent's, so the child's position starts from
  // the allocation's x and y, not from zero.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

}  // namespace

GType MaxWidthBox::type() {
  return pellora_max_width_box_get_type();
}

GtkWidget* MaxWidthBox::create(GtkWidget* child, int maxWidth) {
  auto* box = static_cast<PelloraMaxWidthBox*>(g_object_new(type(), nullptr));
  // Set before the child is added, so no measurement of the child sees the unlimited default.
  box->maxWidth = maxWidth;
  if (child) gtk_container_add(GTK_CONTAINER(box), child);
  return GTK_WIDGET(box);
}

}  // namespace pellora::view
