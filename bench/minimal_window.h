#pragma once

#include <gtk/gtk.h>

#include <cstdio>

namespace pellora::bench {

// What the yardstick programs share, so that they differ only in what they draw: a 1280x720
// window holding `content`, which says "first-frame" on stdout once its first frame is painted,
// and the main loop until the window closes. `realized` runs between realizing and showing.
inline int runMinimalWindow(GtkWidget* content, void (*realized)(GtkWidget* window) = nullptr) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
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
