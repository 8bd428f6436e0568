/*
 * Asks GTK to inhibit idle and suspend, and turns to the X screen saver only when that returns no
 * cookie. What was obtained is recorded in an Inhibition attached to the window as object data, so
 * GLib calls release when the window is finalized and the inhibition ends with it.
 */
#include "keep_screen_on.h"

#include <cstdio>

#ifdef GDK_WINDOWING_X11
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#endif

namespace pellora::host {
namespace {

constexpr char kReason[] = "The order-status board is on show";

// A zero cookie or a null suspendedOn means that route holds nothing, so release undoes only what
// was really obtained.
struct Inhibition {
  GtkApplication* application = nullptr;
  guint cookie = 0;
#ifdef GDK_WINDOWING_X11
  Display* suspendedOn = nullptr;
#endif
};

#ifdef GDK_WINDOWING_X11
Display* suspendScreenSaver(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // Suspending came with version 1.1 of the extension.
  if (!XScreenSaverQueryExtension(xdisplay, &eventBase, &errorBase) ||
      !XScreenSaverQueryVersion(xdisplay, &major, &minor) || major < 1 ||
      (major == 1 && minor < 1)) {
    return nullptr;
  }
  // Lasts until it is lifted or the connection closes, so a crash cannot leave it behind.
  XScreenSaverSuspend(xdisplay, True);
  // Xlib buffers requests; without the flush the suspension could sit unsent until something else
  // talks to the server.
  XFlush(xdisplay);
  return xdisplay;
}
#endif

void release(gpointer data) {
  auto* inhibition = static_cast<Inhibition*>(data);
  if (inhibition->cookie != 0) {
    gtk_application_uninhibit(inhibition->application, inhibition->cookie);
  }
#ifdef GDK_WINDOWING_X11
  if (inhibition->suspendedOn != nullptr) {
    XScreenSaverSuspend(inhibition->suspendedOn, False);
    XFlush(inhibition->suspendedOn);
  }
#endif
  // This reference, taken in keep_screen_on, keeps the application alive for the uninhibit call
  // above, so it is dropped last.
  g_object_unref(inhibition->application);
  delete inhibition;
}

}  // namespace

void keep_screen_on(GtkApplication* application, GtkWindow* window) {
  auto* inhibition = new Inhibition();
  inhibition->application = GTK_APPLICATION(g_object_ref(application));
  inhibition->cookie =
      gtk_application_inhibit(application, window,
                              static_cast<GtkApplicationInhibitFlags>(
                                  GTK_APPLICATION_INHIBIT_IDLE | GTK_APPLICATION_INHIBIT_SUSPEND),
                              kReason);
  bool kept = inhibition->cookie != 0;
#ifdef GDK_WINDOWING_X11
  if (!kept) {
    inhibition->suspendedOn = suspendScreenSaver(window);
    kept = inhibition->suspendedOn != nullptr;
  }
#endif
  if (!kept) {
    std::fputs(
        "pellora: neither a session manager, a desktop portal nor the X screen saver extension "
        "can keep the screen on; the desktop may blank or lock it\n",
        stderr);
  }
  // Stored even when nothing was kept, since release must still drop the application reference. A
  // second call for the same window replaces the entry and releases the earlier one.
  g_object_set_data_full(G_OBJECT(window), "pellora-keep-screen-on", inhibition, release);
}

}  // namespace pellora::host
