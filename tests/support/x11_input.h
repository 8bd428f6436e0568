#pragma once

#include <gtk/gtk.h>

// Xlib's own header defines macros (None, Bool, Status) that clash with GoogleTest's names.
struct _XDisplay;

namespace pellora::testing {

using XWindowId = unsigned long;

// What a person does with the pointer and the keyboard, sent through the X server's test
// extension (XTest) so that it arrives as real input: to `window` on `display`, in the window's
// own coordinates, the server synced before return. For a window of another process, or a
// connection of the test's own.
void movePointerTo(_XDisplay* display, XWindowId window, int x, int y);
// A left click.
void clickAt(_XDisplay* display, XWindowId window, int x, int y);
// The left button pressed at (x, y) and held, and let go again where the pointer is: a press
// held for a while.
void pressAt(_XDisplay* display, XWindowId window, int x, int y);
void releasePointer(_XDisplay* display);
// A key pressed and let go while the window has the keyboard focus, which the test hands it:
// there is no window manager to do that.
void pressKey(_XDisplay* display, XWindowId window, unsigned long keysym);

// The same for a top-level window of this process, through GTK's own connection; GTK has
// handled the events on return.
void clickAt(GtkWidget* window, int x, int y);
void movePointerTo(GtkWidget* window, int x, int y);
// A click at the centre of widget, in its top-level window.
void clickOn(GtkWidget* widget);
// The left button pressed at the centre of widget and held; let go by releasePointer.
void pressOn(GtkWidget* widget);
void releasePointer(GtkWidget* window);
void pressKey(GtkWidget* window, unsigned long keysym);

}  // namespace pellora::testing
