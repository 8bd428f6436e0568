#pragma once

#include <gtk/gtk.h>

namespace pellora::host {

// Keeps the desktop from blanking or locking the screen while `window` exists: through the
// session manager or the desktop portal (gtk_application_inhibit), else, on X11, by suspending
// the X screen saver (and with it the display's power saving). Where neither is there, one line
// on stderr says so and the board runs on.
void keep_screen_on(GtkApplication* application, GtkWindow* window);

}  // namespace pellora::host
