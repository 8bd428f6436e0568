/*
 * Defines a GTK widget that paints one icon as a tinted mask. createIcon stores the icon and its
 * size in the instance, the size requests report that size, and draw fetches the mask for the
 * current display scale and fills it with the style's text colour.
 */
#include "core/icons/icon_masks.h"
#include "core/icons/icons.h"

#include <cmath>

namespace pellora::icons {
namespace {

struct PelloraIcon {
  // GObject needs the parent instance first, because the same pointer is cast to GtkWidget.
  GtkWidget parent;
  Icon icon;
  int pixelSize;
};

struct PelloraIconClass {
  GtkWidgetClass parentClass;
};

G_DEFINE_TYPE(PelloraIcon, pellora_icon, GTK_TYPE_WIDGET)

PelloraIcon* iconOf(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, pellora_icon_get_type(), PelloraIcon);
}

void preferredSize(GtkWidget* widget, int* minimum, int* natural) {
  *minimum = *natural = iconOf(widget)->pixelSize;
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  const PelloraIcon* self = iconOf(widget);
  cairo_surface_t* mask =
      iconMask(self->icon, self->pixelSize, gtk_widget_get_scale_factor(widget));
  if (!mask) return FALSE;
  // The colour of the moment: a theme change transitions it, and the style context redraws us.
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA color;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &color);
  // Whole pixels, so the icon's straight edges stay sharp.
  const double x = std::floor((gtk_widget_get_allocated_width(widget) - self->pixelSize) / 2.0);
  // A height of 41 with a 24-pixel icon gives floor(8.5) = 8.
  const double y = std::floor((gtk_widget_get_allocated_height(widget) - self->pixelSize) / 2.0);
  gdk_cairo_set_source_rgba(cr, &color);
  cairo_mask_surface(cr, mask, x, y);
  return FALSE;
}

void pellora_icon_class_init(PelloraIconClass* klass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->get_preferred_width = preferredSize;
  widgetClass->get_preferred_height = preferredSize;
  widgetClass->draw = draw;
  gtk_widget_class_set_css_name(widgetClass, "image");
  gtk_widget_class_set_accessible_role(widgetClass, ATK_ROLE_ICON);
}

void pellora_icon_init(PelloraIcon* self) {
  // GTK's default realize handler, which this class keeps, requires a widget without a window of
  // its own.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
  self->icon = Icon::settings;
  self->pixelSize = 24;
}

}  // namespace

GtkWidget* createIcon(Icon icon, int pixelSize) {
  auto* self = static_cast<PelloraIcon*>(g_object_new(pellora_icon_get_type(), nullptr));
  self->icon = icon;
  // A size of zero or less becomes 1, so the size request is never negative.
  self->pixelSize = pixelSize > 0 ? pixelSize : 1;
  return GTK_WIDGET(self);
}

}  // namespace pellora::icons
