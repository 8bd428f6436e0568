/*
 * Derives a whole-number scale from the monitor's shorter side and sets it for the whole X11
 * display, leaving a scale already in force alone.
 */
#include "kiosk_scale.h"

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace pellora::host {
namespace {

constexpr double kReferenceHeight = 1080.0;

GdkMonitor* primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  return monitor;
}

}  // namespace

int kiosk_scale_for(int width, int height) {
  const int shorter = std::min(width, height);
  // Halves round up: 1620 / 1080 = 1.5 gives 2, while 1619 gives 1. A 480 pixel side rounds to 0
  // and is raised to 1.
  return std::max(1, static_cast<int>(std::lround(shorter / kReferenceHeight)));
}

int scale_kiosk_display(GdkDisplay* display) {
  GdkMonitor* monitor = primary_monitor(display);
  if (monitor == nullptr) return 1;
  const int current = gdk_monitor_get_scale_factor(monitor);
#ifdef GDK_WINDOWING_X11
  // A scale someone set wins: GDK_SCALE, whatever GDK makes of its value, or the desktop's.
  if (!GDK_IS_X11_DISPLAY(display) || g_getenv("GDK_SCALE") != nullptr || current != 1) {
    return current;
  }
  // GDK reports geometry in application pixels; they equal device pixels here because the scale is
  // still 1.
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = kiosk_scale_for(geometry.width, geometry.height);
  if (scale > 1) gdk_x11_display_set_window_scale(display, scale);
  // Read again, so the result is what GDK now uses.
  return gdk_monitor_get_scale_factor(monitor);
#else
  return current;
#endif
}

}  // namespace pellora::host
