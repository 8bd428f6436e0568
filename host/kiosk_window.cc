#include "kiosk_window.h"

namespace pellora::host {

bool kiosk_requested(const gchar* const* arguments) {
  for (const gchar* const* argument = arguments; *argument != nullptr; ++argument) {
    if (g_strcmp0(*argument, "--") == 0) return false;
    if (g_strcmp0(*argument, "--kiosk") == 0) return true;
  }
  return false;
}

void make_kiosk_window(GtkWindow* window) {
  // No header bar and no frame from the window manager, even before full screen takes hold.
  gtk_window_set_decorated(window, FALSE);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor != nullptr) {
    // The first frame is drawn at the default size, before the window shows: the screen's.
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    gtk_window_set_default_size(window, geometry.width, geometry.height);
    gtk_window_move(window, geometry.x, geometry.y);
  }
  // Before the window is mapped this is part of its first appearance, not a change after it.
  gtk_window_fullscreen(window);
}

}  // namespace pellora::host
