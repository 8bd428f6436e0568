/*
 * Defines a GtkBin subclass that steers its width only through the size it requests. GTK asks for
 * the width first, then for the height at that width, and finally allocates; the allocation goes
 * to the child unchanged. The limit is therefore a natural width and not a cap: a parent that
 * fills this widget can still make it wider.
 */
#include "features/settings/presentation/settings_content_width.h"

#include <algorithm>

namespace pellora {
namespace {

struct PelloraSettingsContentWidth {
  GtkBin parent;
  int maxWidth;
};

struct PelloraSettingsContentWidthClass {
  GtkBinClass parentClass;
};

// The macro refers to the class_init and init functions by this prefix, so their names must change
// with it.
G_DEFINE_TYPE(PelloraSettingsContentWidth, pellora_settings_content_width, GTK_TYPE_BIN)

GtkWidget* visibleChild(GtkWidget* widget) {
  // A hidden child counts as none: it adds nothing to the request and gets no allocation.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child && gtk_widget_get_visible(child) ? child : nullptr;
}

int maxWidthOf(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, SettingsContentWidth::type(),
                                    PelloraSettingsContentWidth)
      ->maxWidth;
}

GtkSizeRequestMode requestMode(GtkWidget*) {
  return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// With a limit of 560, a child minimum of 300 gives 300 and 560, while a child minimum of 700
// gives 700 for both. The max keeps the natural width from falling below the minimum, which GTK
// requires.
void preferredWidth(GtkWidget* widget, int* minimum, int* natural) {
  int childMinimum = 0;
  if (GtkWidget* child = visibleChild(widget)) {
    gtk_widget_get_preferred_width(child, &childMinimum, nullptr);
  }
  *minimum = childMinimum;
  *natural = std::max(childMinimum, maxWidthOf(widget));
}

void preferredHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural) {
  *minimum = *natural = 0;
  if (GtkWidget* child = visibleChild(widget)) {
    gtk_widget_get_preferred_height_for_width(child, width, minimum, natural);
  }
}

void preferredHeight(GtkWidget* widget, int* minimum, int* natural) {
  *minimum = *natural = 0;
  if (GtkWidget* child = visibleChild(widget)) {
    gtk_widget_get_preferred_height(child, minimum, natural);
  }
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  // The clip starts as the widget's own area and grows to include the child's, so that what the
  // child draws outside its allocation, such as a shadow, is not cut off.
  GdkRectangle clip = *allocation;
  if (GtkWidget* child = visibleChild(widget)) {
    gtk_widget_size_allocate(child, allocation);
    GdkRectangle childClip;
    gtk_widget_get_clip(child, &childClip);
    gdk_rectangle_union(&clip, &childClip, &clip);
  }
  gtk_widget_set_clip(widget, &clip);
}

void pellora_settings_content_width_class_init(PelloraSettingsContentWidthClass* klass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->get_request_mode = requestMode;
  widgetClass->get_preferred_width = preferredWidth;
  widgetClass->get_preferred_height = preferredHeight;
  widgetClass->get_preferred_height_for_width = preferredHeightForWidth;
  widgetClass->size_allocate = sizeAllocate;
}

void pellora_settings_content_width_init(PelloraSettingsContentWidth* self) {
  self->maxWidth = 0;
  // Without a window of its own the widget shares its parent's coordinates, which is why
  // sizeAllocate can hand the child the same rectangle.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

}  // namespace

GType SettingsContentWidth::type() {
  return pellora_settings_content_width_get_type();
}

GtkWidget* SettingsContentWidth::create(GtkWidget* child, int maxWidth) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(type(), nullptr));
  G_TYPE_CHECK_INSTANCE_CAST(widget, type(), PelloraSettingsContentWidth)->maxWidth = maxWidth;
  if (child) gtk_container_add(GTK_CONTAINER(widget), child);
  return widget;
}

}  // namespace pellora
