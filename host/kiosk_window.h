#pragma once

#include <gtk/gtk.h>

namespace pellora::host {

// Whether the command line asks for kiosk mode: "--kiosk" anywhere before a "--", once or more.
// The library still gets every argument.
bool kiosk_requested(const gchar* const* arguments);

// Makes a window that is not shown yet cover its screen from its first frame, without any title
// bar: full screen for the window manager or compositor, and on X11 also the screen's size and
// place, for a session that runs no window manager at all.
void make_kiosk_window(GtkWindow* window);

}  // namespace pellora::host
