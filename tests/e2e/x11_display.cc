/*
 * Follows a display over one Xlib connection: it records which process mapped which top-level
 * window, reads sizes, titles, hints and pixels, and sends input and close requests. Map events
 * are handled by takeEvents, called from the main-loop watch or from waitForMappedWindow, and are
 * kept in mapped_. When the connection cannot be opened, display_ stays null and no watch is set,
 * so callers check opened() before calls that talk to the server.
 */
#include "x11_display.h"

#include "virtual_clock.h"
#include "x11_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib-unix.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pellora::testing {

namespace {

Atom atom(Display* display, const char* name) {
  // False makes the server create a missing atom, so the result serves for writing properties as
  // well as reading them.
  return XInternAtom(display, name, False);
}

}  // namespace

std::vector<long> windowCardinals(Display* display, XWindowId window, const char* name,
                                  unsigned long type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  // Reads at most 64 items; a longer property is cut there. A missing property or one of another
  // type still gives Success but no items, so the result stays empty.
  if (XGetWindowProperty(display, window, atom(display, name), 0, 64, False, type, &actualType,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* values = reinterpret_cast<const long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

X11Display::X11Display() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  // Other tests share the display and their windows come and go; asking about one that has just
  // gone is no failure of ours, while Xlib's default handler would end the whole test program.
  XSetErrorHandler([](Display*, XErrorEvent* event) -> int {
    if (event->error_code == BadWindow || event->error_code == BadDrawable ||
        event->error_code == BadMatch) {
      return 0;
    }
    // Other errors are logged and the program goes on. Xlib keeps one handler per process, so this
    // one also serves connections opened elsewhere in the test program.
    char text[256];
    XGetErrorText(event->display, event->error_code, text, sizeof text);
    g_warning("X error: %s", text);
    return 0;
  });
  // Top-level windows are children of the root: their maps are the root's substructure events.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // Has the server process the event selection before the constructor returns, so a window mapped
  // after that is reported.
  XSync(display_, False);
  watch_ = g_unix_fd_add(
      ConnectionNumber(display_), G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<X11Display*>(self)->takeEvents();
        return G_SOURCE_CONTINUE;
      },
      this);
}

X11Display::~X11Display() {
  // The watch goes first, as it polls the connection's descriptor and calls back into this object.
  if (watch_) g_source_remove(watch_);
  if (display_) XCloseDisplay(display_);
}

std::optional<GPid> X11Display::ownerOf(XWindowId window) {
  // GDK puts the owner's process id on every top-level window it creates.
  const auto pid = windowCardinals(display_, window, "_NET_WM_PID", XA_CARDINAL);
  // Also the case for a window that is already gone; takeEvents then records nothing for it.
  if (pid.empty()) return std::nullopt;
  return static_cast<GPid>(pid.front());
}

void X11Display::takeEvents() {
  // Also the events that earlier round trips left in Xlib's queue, which the fd watch never sees.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != MapNotify) continue;
    // Asking for the owner is a round trip that can queue further events; the loop's next XPending
    // picks those up.
    if (const auto pid = ownerOf(event.xmap.window)) {
      mapped_.push_back({event.xmap.window, *pid});
      if (observer_) observer_(*pid);
    }
  }
}

std::optional<XWindowId> X11Display::waitForMappedWindow(GPid pid,
                                                         std::chrono::milliseconds limit) {
  // Searches the recorded maps oldest first, so a window mapped before the call is found too.
  // Entries are not removed, so repeated calls for one process give the same window.
  const auto find = [this, pid]() -> std::optional<XWindowId> {
    const auto found = std::find_if(mapped_.begin(), mapped_.end(),
                                    [pid](const Mapped& mapped) { return mapped.pid == pid; });
    if (found == mapped_.end()) return std::nullopt;
    return found->window;
  };
  runUntil(
      [&] {
        // A round trip first: every map the server made so far is then on its way to us.
        XSync(display_, False);
        takeEvents();
        return find().has_value();
      },
      limit);
  return find();
}

X11Display::Size X11Display::size(XWindowId window) {
  XWindowAttributes attributes;
  // A window that is gone counts as 0 x 0, which captureArea turns into a null image.
  if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
  return {attributes.width, attributes.height};
}

std::string X11Display::title(XWindowId window) {
  XTextProperty property;
  std::string text;
  // The EWMH name is preferred; WM_NAME serves windows that lack it. With neither, the title is
  // empty.
  if (XGetTextProperty(display_, window, &property, atom(display_, "_NET_WM_NAME")) &&
      property.value != nullptr) {
    text.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
  } else if (XGetWMName(display_, window, &property) && property.value != nullptr) {
    text.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
  }
  return text;
}

bool X11Display::drawsOwnTitleBar(XWindowId window) {
  // Motif hints: flags, functions, decorations, ...; flag 2 says the decorations field counts.
  const auto hints = windowCardinals(display_, window, "_MOTIF_WM_HINTS");
  // Flags 2 with decorations 0 gives true. Flags 1 with decorations 0 gives false, because the
  // field is not in force, and so does a window without hints.
  return hints.size() >= 3 && (hints[0] & 2) != 0 && hints[2] == 0;
}

X11Display::Image X11Display::capture(XWindowId window) {
  const auto [width, height] = size(window);
  return captureArea(display_, window, width, height);
}

X11Display::Image X11Display::captureArea(_XDisplay* display, XWindowId window, int width,
                                          int height) {
  Image none(nullptr, cairo_surface_destroy);
  if (width <= 0 || height <= 0) return none;
  XImage* pixels = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  // An unmapped window, or an area reaching beyond the screen, raises BadMatch. The handler set by
  // an open X11Display lets that pass, and the null result is handed on.
  if (pixels == nullptr) return none;
  Image image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  // Cairo requires a flush before its pixels are written directly and a dirty mark afterwards, or
  // it may work from outdated contents.
  cairo_surface_flush(image.get());
  auto* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  for (int y = 0; y < height; ++y) {
    // Rows are stride bytes apart, which may be more than width * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      // Keeps the low 24 bits, so 0xff336699 becomes 0x336699. The colours come out right when the
      // window's visual has red, green and blue in that order, 8 bits each.
      row[x] = static_cast<std::uint32_t>(XGetPixel(pixels, x, y) & 0xffffff);
    }
  }
  cairo_surface_mark_dirty(image.get());
  XDestroyImage(pixels);
  return image;
}

void X11Display::requestClose(XWindowId window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(display_, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom(display_, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. That program
  // decides whether to close, so callers wait for the effect themselves.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void X11Display::click(XWindowId window, int x, int y) {
  clickAt(display_, window, x, y);
}

void X11Display::press(XWindowId window, int x, int y) {
  pressAt(display_, window, x, y);
}

void X11Display::release() {
  releasePointer(display_);
}

void X11Display::pressKey(XWindowId window, unsigned long keysym) {
  // The qualified name reaches the free function; a plain pressKey would find this member instead.
  testing::pressKey(display_, window, keysym);
}

// Borrows the connection, which must stay open until the guard is destroyed.
X11Display::AnnouncedWindowManager::AnnouncedWindowManager(Display* display,
                                                           const std::string& name)
    : display_(display) {
  const Window root = DefaultRootWindow(display);
  // The window is never mapped; it only carries the properties.
  checkWindow_ = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  const Window check = checkWindow_;
  const Atom checkAtom = atom(display, "_NET_SUPPORTING_WM_CHECK");
  // The check window names itself too, so readers know the root's entry is not stale.
  for (const Window target : {check, root}) {
    // Xlib takes 32-bit property items as longs, and a Window is an unsigned long, so its address
    // can be passed directly.
    XChangeProperty(display, target, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  }
  XChangeProperty(display, check, atom(display, "_NET_WM_NAME"), atom(display, "UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  XSync(display, False);
}

X11Display::AnnouncedWindowManager::~AnnouncedWindowManager() {
  // The root's entry goes before the window, so it never names a window that this guard has
  // already destroyed.
  XDeleteProperty(display_, DefaultRootWindow(display_),
                  atom(display_, "_NET_SUPPORTING_WM_CHECK"));
  XDestroyWindow(display_, checkWindow_);
  XSync(display_, False);
}

}  // namespace pellora::testing
