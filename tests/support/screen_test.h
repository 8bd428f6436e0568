#pragma once

#include "rendering.h"
#include "virtual_clock.h"
#include "widget_queries.h"
#include "x11_input.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

namespace pellora::testing {

// Whether widget has a tick callback now: GTK connects a realized widget to the "update" signal
// of its frame clock exactly while it has one.
inline bool hasTickCallback(GtkWidget* widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock) return false;
  return g_signal_handler_find(
             clock, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
             g_signal_lookup("update", GDK_TYPE_FRAME_CLOCK), 0, nullptr, nullptr, widget) != 0;
}

// Counts the "destroy" emissions of widgets: a widget is gone for good when it is destroyed.
class DestroyCounter {
 public:
  GtkWidget* watch(GtkWidget* widget) {
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, int* count) { ++*count; }),
                     &count_);
    return widget;
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

// A widget that paints its whole area in one opaque colour, to find it in rendered pixels.
inline GtkWidget* solid(double red, double green, double blue) {
  GtkWidget* area = gtk_drawing_area_new();
  struct Rgb {
    double r, g, b;
  };
  g_signal_connect_data(
      area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, Rgb* rgb) {
        cairo_set_source_rgb(cr, rgb->r, rgb->g, rgb->b);
        cairo_paint(cr);
        return FALSE;
      }),
      new Rgb{red, green, blue}, [](gpointer data, GClosure*) { delete static_cast<Rgb*>(data); },
      GConnectFlags(0));
  return area;
}

// Moves the pointer to the display's bottom-right corner, away from where tests put their windows:
// an earlier test process may have left it over a button, whose hover changes its colours.
inline void movePointerAway() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkRectangle area{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &area);
  gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                  gdk_display_get_default_screen(display), area.x + area.width - 1,
                  area.y + area.height - 1);
  gdk_display_sync(display);
}

// A display, a virtual clock, and top-level windows that are destroyed after the test.
class ScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    movePointerAway();
  }

  void TearDown() override {
    for (GtkWidget* window : windows_) gtk_widget_destroy(window);
    pumpMainContext();
  }

  // Shows child in a new top-level window of the given size, mapped and allocated.
  GtkWidget* showInWindow(GtkWidget* child, int width = 240, int height = 160) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), child);
    gtk_widget_show_all(window);
    windows_.push_back(window);
    EXPECT_TRUE(runUntil([child] {
      return gtk_widget_get_mapped(child) && gtk_widget_get_allocated_width(child) > 1;
    }));
    return window;
  }

  // Destroys a window that showInWindow made, before the test ends.
  void closeWindow(GtkWidget* window) {
    std::erase(windows_, window);
    gtk_widget_destroy(window);
  }

  // Waits (in real time) until the window of widget has painted `count` more frames.
  static void waitFrames(GtkWidget* widget, int count = 2) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    ASSERT_NE(clock, nullptr);
    int painted = 0;
    const gulong handler = g_signal_connect(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, int* n) { ++*n; }), &painted);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    const bool done = runUntil([&] {
      if (painted < count) gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
      return painted >= count;
    });
    g_signal_handler_disconnect(clock, handler);
    ASSERT_TRUE(done) << "no frames";
  }

  VirtualClock clock_;

 private:
  std::vector<GtkWidget*> windows_;
};

}  // namespace pellora::testing
