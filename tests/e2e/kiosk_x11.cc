/*
 * Asks an X server about its screen, windows and screen saver over one connection, and judges
 * captured pictures by their pixels. The connection lasts from constructor to destructor; opened()
 * must be true before the other methods are called, as they use it untested. The saver settings
 * found by the first shortening are kept until destruction puts them back. The free functions work
 * on cairo images alone, and the two that look for ink share one threshold.
 */
#include "kiosk_x11.h"

#include "rendering.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pellora::testing {

KioskDisplay::KioskDisplay() : display_(XOpenDisplay(nullptr)) {}

KioskDisplay::~KioskDisplay() {
  if (display_ == nullptr) return;
  if (timeoutChanged_) {
    XSetScreenSaver(display_, timeout_, interval_, blanking_, exposures_);
    XForceScreenSaver(display_, ScreenSaverReset);
  }
  // Closing also flushes the requests above, so the old settings reach the server without an
  // XSync.
  XCloseDisplay(display_);
}

X11Display::Size KioskDisplay::screenSize() {
  return {DisplayWidth(display_, DefaultScreen(display_)),
          DisplayHeight(display_, DefaultScreen(display_))};
}

X11Display::Size KioskDisplay::origin(XWindowId window) {
  Window child = 0;
  int x = 0;
  int y = 0;
  // A window manager may put the window inside a frame, and its own x and y then count from that
  // frame; translating its (0, 0) to the root gives the place on the screen.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y};
}

bool KioskDisplay::asksForFullScreen(XWindowId window) {
  const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
  for (const long state : windowCardinals(display_, window, "_NET_WM_STATE")) {
    if (static_cast<Atom>(state) == fullScreen) return true;
  }
  return false;
}

X11Display::Image KioskDisplay::captureScreen() {
  const auto [width, height] = screenSize();
  return X11Display::captureArea(display_, DefaultRootWindow(display_), width, height);
}

void KioskDisplay::shortenScreenSaverTimeout(int seconds) {
  // Only the first call saves the settings; a second would otherwise keep the shortened values as
  // the ones to restore.
  if (!timeoutChanged_) {
    XGetScreenSaver(display_, &timeout_, &interval_, &blanking_, &exposures_);
    timeoutChanged_ = true;
  }
  XSetScreenSaver(display_, seconds, 0, DefaultBlanking, DefaultExposures);
  XForceScreenSaver(display_, ScreenSaverReset);
  // Waits until the server has handled the requests, so the new time-out is in force on return.
  XSync(display_, False);
}

bool KioskDisplay::screenSaverOn() {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info);
  const bool on = info->state == ScreenSaverOn;
  XFree(info);
  return on;
}

unsigned long KioskDisplay::idleMilliseconds() {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info);
  const unsigned long idle = info->idle;
  XFree(info);
  return idle;
}

std::optional<int> fullWidthEdge(cairo_surface_t* image, int rows) {
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const auto* data = cairo_image_surface_get_data(image);
  const auto pixel = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
  };
  const auto differs = [](std::uint32_t a, std::uint32_t b) {
    // Compares the three colour bytes and skips the unused top one. 200 against 176 is still
    // alike, 200 against 175 differs.
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) >
          24) {
        return true;
      }
    }
    return false;
  };
  for (int y = 0; y + 1 < height && y < rows; ++y) {
    int changed = 0;
    for (int x = 0; x < width; ++x) {
      if (differs(pixel(x, y), pixel(x, y + 1))) ++changed;
    }
    // Nine tenths of the row are enough: 900 pixels at width 1000. A bar on rows 0 to 29 gives 29,
    // its last row.
    if (changed * 10 >= width * 9) return y;
  }
  return std::nullopt;
}

namespace {

// Text and icons: no channel above 110.
bool isInk(std::uint32_t pixel) {
  return ((pixel >> 16) & 0xff) <= 110 && ((pixel >> 8) & 0xff) <= 110 && (pixel & 0xff) <= 110;
}

}  // namespace

int inkIn(cairo_surface_t* image, int x, int y, int width, int height) {
  int count = 0;
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) count += isInk(pixelAt(image, column, row));
  }
  return count;
}

double inkAlike(cairo_surface_t* large, cairo_surface_t* small, int factor) {
  const int width = cairo_image_surface_get_width(small);
  const int height = cairo_image_surface_get_height(small);
  if (cairo_image_surface_get_width(large) != factor * width ||
      cairo_image_surface_get_height(large) != factor * height) {
    return 0;
  }
  const std::uint32_t pixels = static_cast<std::uint32_t>(factor * factor);
  int both = 0;
  int either = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t channels[3] = {0, 0, 0};
      for (int dy = 0; dy < factor; ++dy) {
        for (int dx = 0; dx < factor; ++dx) {
          const std::uint32_t value = pixelAt(large, factor * x + dx, factor * y + dy);
          for (int c = 0; c < 3; ++c) channels[c] += (value >> (8 * c)) & 0xff;
        }
      }
      // The mean colour of the block decides: with factor 2, three black pixels and a white one
      // give 255 / 4 = 63, ink; two of each give 127, not ink.
      const bool inLarge =
          isInk((channels[2] / pixels) << 16 | (channels[1] / pixels) << 8 | channels[0] / pixels);
      const bool inSmall = isInk(pixelAt(small, x, y));
      both += inLarge && inSmall;
      either += inLarge || inSmall;
    }
  }
  // Two pictures without ink score 0, not 1, so blank screens do not pass as alike.
  return either == 0 ? 0 : static_cast<double>(both) / either;
}

}  // namespace pellora::testing
