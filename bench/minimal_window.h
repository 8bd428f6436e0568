#pragma once

#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>

namespace pellora::bench {

// The size of the screen the programs are shown on, in GTK's units (the device pixels over the
// scale): the board's kiosk window fills it, and so do the benchmarks' windows, so that each size
// is measured the same way. 1280x720 when no monitor is known.
inline GdkRectangle screenSize() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  GdkRectangle geometry{0, 0, 1280, 720};
  if (monitor) gdk_monitor_get_geometry(monitor, &geometry);
  return geometry;
}

// As the board does (host/my_application.cc): no frame sync without a window manager for it.
inline void skipFrameSyncWithoutWindowManager(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (GDK_IS_X11_WINDOW(gdkWindow) &&
      !gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdkWindow),
                                           gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN"))) {
    gdk_x11_window_set_frame_sync_enabled(gdkWindow, FALSE);
  }
#else
  (void)window;
#endif
}

// What the yardstick programs share, so that they differ only in what they draw: a window the
// size of the screen holding `content`, which says "first-frame" on stdout once its first frame
// is painted, and the main loop until the window closes. `realized` runs between realizing and
// showing.
inline int runMinimalWindow(GtkWidget* content, void (*realized)(GtkWidget* window) = nullptr) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const GdkRectangle screen = screenSize();
  gtk_window_set_default_size(GTK_WINDOW(window), screen.width, screen.height);
  gtk_window_move(GTK_WINDOW(window), screen.x, screen.y);
  gtk_container_add(GTK_CONTAINER(window), content);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_realize(window);
  if (realized) realized(window);
  static constexpr auto afterPaint = [](GdkFrameClock* clock, gpointer self) {
    std::printf("first-frame\n");
    std::fflush(stdout);
    g_signal_handlers_disconnect_by_func(clock, self, self);  // the handler is its own data
  };
  void (*handler)(GdkFrameClock*, gpointer) = afterPaint;
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(handler),
                   reinterpret_cast<gpointer>(handler));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace pellora::bench
