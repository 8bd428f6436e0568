/*
 * Plays pointer and key input through the X server's XTest extension, so it reaches widgets as
 * server events instead of direct signal calls. The functions on a Display send the fake events
 * and sync; the overloads on a GtkWidget find its display and window, call those, then pump the
 * main context so GTK handles what arrived. Pointer position and a held button live in the server
 * and carry over between calls.
 */
#include "x11_input.h"

#include "virtual_clock.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <utility>

namespace pellora::testing {
namespace {

Display* displayOf(GtkWidget* window) {
  return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window));
}

// The window must be realized first, since a widget has no GdkWindow before that.
XWindowId idOf(GtkWidget* window) {
  return GDK_WINDOW_XID(gtk_widget_get_window(window));
}

// The centre of widget in the coordinates of its top-level window.
std::pair<int, int> centreInWindow(GtkWidget* widget) {
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget),
                                   gtk_widget_get_allocated_width(widget) / 2,
                                   gtk_widget_get_allocated_height(widget) / 2, &x, &y);
  return {x, y};
}

}  // namespace

void movePointerTo(Display* display, XWindowId window, int x, int y) {
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  // XTest places the pointer in root coordinates: with the window at (200, 100), the point (60,
  // 40) becomes (260, 140).
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  // Waits until the server has processed the requests; False keeps events already queued, which
  // GDK still has to read.
  XSync(display, False);
}

void clickAt(Display* display, XWindowId window, int x, int y) {
  movePointerTo(display, window, x, y);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

void pressAt(Display* display, XWindowId window, int x, int y) {
  movePointerTo(display, window, x, y);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
}

void releasePointer(Display* display) {
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

void pressKey(Display* display, XWindowId window, unsigned long keysym) {
  // Fake keys go to whichever window has the focus, so it is set before the key is sent.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

void clickAt(GtkWidget* window, int x, int y) {
  clickAt(displayOf(window), idOf(window), x, y);
  pumpMainContext();
}

void movePointerTo(GtkWidget* window, int x, int y) {
  movePointerTo(displayOf(window), idOf(window), x, y);
  pumpMainContext();
}

void clickOn(GtkWidget* widget) {
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  const auto [x, y] = centreInWindow(widget);
  clickAt(window, x, y);
}

// Leaves button 1 down until releasePointer, so pointer moves in between act as a drag.
void pressOn(GtkWidget* widget) {
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  const auto [x, y] = centreInWindow(widget);
  pressAt(displayOf(window), idOf(window), x, y);
  pumpMainContext();
}

void releasePointer(GtkWidget* window) {
  releasePointer(displayOf(window));
  pumpMainContext();
}

void pressKey(GtkWidget* window, unsigned long keysym) {
  pressKey(displayOf(window), idOf(window), keysym);
  pumpMainContext();
}

}  // namespace pellora::testing
