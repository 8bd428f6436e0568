#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace pellora::view {

// Shared by containers whose children lie on top of each other (the cross-fade switcher and the
// page stack): GtkContainer's `forall` and the size requests of such a container.
//
// `Children` lists a container's children: `std::vector<GtkWidget*> (*)(GtkWidget*)`.
template <std::vector<GtkWidget*> (*Children)(GtkWidget*)>
struct StackedChildren {
  // Walks a copy: the callback may destroy a child, which removes it from the container.
  static void forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
    for (GtkWidget* child : Children(GTK_WIDGET(container))) callback(child, data);
  }

  // The largest request among the visible children, since they share one area.
  template <class Measure>
  static void largest(GtkWidget* widget, int* minimum, int* natural, Measure measure) {
    *minimum = *natural = 0;
    for (GtkWidget* child : Children(widget)) {
      if (!gtk_widget_get_visible(child)) continue;
      int childMinimum = 0;
      int childNatural = 0;
      measure(child, &childMinimum, &childNatural);
      *minimum = std::max(*minimum, childMinimum);
      *natural = std::max(*natural, childNatural);
    }
  }

  static void install(GtkWidgetClass* widgetClass, GtkContainerClass* containerClass) {
    widgetClass->get_preferred_width = [](GtkWidget* w, int* minimum, int* natural) {
      largest(w, minimum, natural, gtk_widget_get_preferred_width);
    };
    widgetClass->get_preferred_height = [](GtkWidget* w, int* minimum, int* natural) {
      largest(w, minimum, natural, gtk_widget_get_preferred_height);
    };
    widgetClass->get_preferred_height_for_width = [](GtkWidget* w, int width, int* minimum,
                                                     int* natural) {
      largest(w, minimum, natural, [width](GtkWidget* child, int* min, int* nat) {
        gtk_widget_get_preferred_height_for_width(child, width, min, nat);
      });
    };
    widgetClass->get_preferred_width_for_height = [](GtkWidget* w, int height, int* minimum,
                                                     int* natural) {
      largest(w, minimum, natural, [height](GtkWidget* child, int* min, int* nat) {
        gtk_widget_get_preferred_width_for_height(child, height, min, nat);
      });
    };
    containerClass->forall = forall;
    containerClass->child_type = [](GtkContainer*) { return GTK_TYPE_WIDGET; };
  }
};

}  // namespace pellora::view
