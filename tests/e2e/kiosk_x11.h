#pragma once

#include "x11_display.h"

#include <cairo.h>

#include <optional>

namespace pellora::testing {

// What the kiosk tests read from the test display beyond X11Display: the screen's size, where a
// window is and what it asked its window manager for, and the X screen saver, whose time-out it
// shortens while it lives (the old settings come back afterwards).
class KioskDisplay {
 public:
  KioskDisplay();
  KioskDisplay(const KioskDisplay&) = delete;
  KioskDisplay& operator=(const KioskDisplay&) = delete;
  ~KioskDisplay();

  bool opened() const { return display_ != nullptr; }

  X11Display::Size screenSize();
  // The window's top-left corner on the screen.
  X11Display::Size origin(XWindowId window);
  // _NET_WM_STATE_FULLSCREEN among the states the window asked for.
  bool asksForFullScreen(XWindowId window);

  // What the whole screen shows, as an RGB24 image (a window with a header bar of its own may
  // reach beyond the screen's edges, where it cannot be read).
  X11Display::Image captureScreen();

  // The X server turns its screen saver on after `seconds` without input.
  void shortenScreenSaverTimeout(int seconds);
  bool screenSaverOn();
  // Time since the last input, as the X server counts it.
  unsigned long idleMilliseconds();

 private:
  _XDisplay* display_ = nullptr;
  bool timeoutChanged_ = false;
  int timeout_ = 0;
  int interval_ = 0;
  int blanking_ = 0;
  int exposures_ = 0;
};

// The first row within the top `rows` of `image` below which the picture changes sharply across
// nearly its whole width, as at the lower edge of a title bar; none when no such edge exists.
std::optional<int> fullWidthEdge(cairo_surface_t* image, int rows);

// How many pixels of the area (x, y, width, height) of `image` are ink: text or icons, no channel
// above 110.
int inkIn(cairo_surface_t* image, int x, int y, int width, int height);

// How well the picture `large`, `factor` times the size of `small`, shrunk to its size shows what
// `small` shows: of the pixels where either shows ink (text, icons: no channel above 110), the
// share where both do; 0 when the sizes are not in that ratio. The pale background, nearly all of
// the screen, counts for nothing.
double inkAlike(cairo_surface_t* large, cairo_surface_t* small, int factor);

}  // namespace pellora::testing
