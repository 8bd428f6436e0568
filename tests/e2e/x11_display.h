#pragma once

#include <cairo.h>
#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "x11_input.h"

namespace pellora::testing {

// The 32-bit items of a window's property (Xlib hands them over as longs), empty when it is
// missing or of another type than `type` (0: any type).
std::vector<long> windowCardinals(_XDisplay* display, XWindowId window, const char* name,
                                  unsigned long type = 0);

// The test display (DISPLAY) as a window manager sees it: the top-level windows of a process as
// they are mapped, their sizes and titles, and the close request a window manager sends. Root
// window events arrive through the GLib main loop, so waiting here pumps it like any other wait.
class X11Display {
 public:
  X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  ~X11Display();

  bool opened() const { return display_ != nullptr; }

  // The first top-level window of process `pid` mapped since this object exists.
  std::optional<XWindowId> waitForMappedWindow(GPid pid, std::chrono::milliseconds limit);
  // Called with the owner's process id the moment a top-level map is seen, before anything else
  // is looked at.
  void observeMaps(std::function<void(GPid)> observer) { observer_ = std::move(observer); }

  struct Size {
    int width;
    int height;
    bool operator==(const Size&) const = default;
  };
  Size size(XWindowId window);
  std::string title(XWindowId window);
  // The window asked the window manager for no decorations: it draws its own title bar.
  bool drawsOwnTitleBar(XWindowId window);
  // What the window shows right now, as an RGB24 image; null when it cannot be read.
  using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
  Image capture(XWindowId window);
  // The top-left width x height of `window` on `display`, the same way (for other displays).
  static Image captureArea(_XDisplay* display, XWindowId window, int width, int height);

  // What a window manager sends when the user closes the window (WM_DELETE_WINDOW).
  void requestClose(XWindowId window);
  // What a person does with the pointer and the keyboard (x11_input.h): a left click at a point
  // of the window, a key pressed while the window has the keyboard focus.
  void click(XWindowId window, int x, int y);
  void pressKey(XWindowId window, unsigned long keysym);
  // The left button pressed at a point of the window and held, and let go again.
  void press(XWindowId window, int x, int y);
  void release();

  // While the returned guard lives, the display announces a window manager called `name`
  // (the EWMH check window that programs read the name from).
  class AnnouncedWindowManager {
   public:
    AnnouncedWindowManager(_XDisplay* display, const std::string& name);
    AnnouncedWindowManager(const AnnouncedWindowManager&) = delete;
    AnnouncedWindowManager& operator=(const AnnouncedWindowManager&) = delete;
    ~AnnouncedWindowManager();

   private:
    _XDisplay* display_;
    XWindowId checkWindow_;
  };
  AnnouncedWindowManager announceWindowManager(const std::string& name) {
    return AnnouncedWindowManager(display_, name);
  }

 private:
  struct Mapped {
    XWindowId window;
    GPid pid;
  };
  void takeEvents();
  std::optional<GPid> ownerOf(XWindowId window);

  _XDisplay* display_ = nullptr;
  guint watch_ = 0;
  std::vector<Mapped> mapped_;
  std::function<void(GPid)> observer_;
};

}  // namespace pellora::testing
