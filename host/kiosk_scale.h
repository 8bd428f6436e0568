#pragma once

#include <gtk/gtk.h>

namespace pellora::host {

// The integer scale a kiosk draws a width x height screen at: the one nearest to its shorter side
// over 1080, never below 1 (3840x2160 and 2160x3840 give 2, 1920x1080 and 2560x1440 give 1).
int kiosk_scale_for(int width, int height);

// A board on a high-density wall screen: on X11, when nothing has set a scale (no GDK_SCALE, and
// the desktop's settings say 1, as a kiosk compositor's Xwayland does), the whole display draws at
// kiosk_scale_for the primary monitor. Call before any window is realized. Returns the scale the
// display draws at now.
int scale_kiosk_display(GdkDisplay* display);

}  // namespace pellora::host
