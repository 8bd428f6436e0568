/*
 * Starts Xvfb as a child process, connects to it with Xlib, and captures, searches and resizes
 * over that connection. The display number must arrive on the child's stdout before a connection
 * can be tried. If either step fails, display_ stays null, so callers check opened() before any
 * other call.
 */
#include "own_x_server.h"

#include "virtual_clock.h"

#include <X11/Xlib.h>

#include <signal.h>

namespace pellora::testing {
namespace {

// For the server to start, to end, and to map a window.
constexpr std::chrono::seconds kLimit{20};

}  // namespace

OwnXServer::OwnXServer(int width, int height)
    : width_(width),
      height_(height),
      server_({"/usr/bin/Xvfb",
               {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24"},
               {}}) {
  // An empty prefix accepts whatever line comes first. With -displayfd 1 the server writes its
  // number to stdout when it is ready, so "99" becomes the name ":99".
  const auto number = server_.waitForLineStartingWith("", kLimit);
  if (number) name_ = ":" + *number;
  if (number) display_ = XOpenDisplay(name_.c_str());
}

OwnXServer::~OwnXServer() {
  if (display_) XCloseDisplay(display_);
  kill(server_.pid(), SIGTERM);
  server_.waitForExit(kLimit);
}

X11Display::Image OwnXServer::capture() {
  return X11Display::captureArea(display_, DefaultRootWindow(display_), width_, height_);
}

std::optional<XWindowId> OwnXServer::waitForTopLevel() {
  std::optional<XWindowId> found;
  runUntil(
      [&] {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
          return false;
        }
        // XQueryTree lists children from the bottom of the stack up, so among several viewable
        // windows the lowest is taken.
        for (unsigned int i = 0; i < count && !found; ++i) {
          XWindowAttributes attributes;
          if (XGetWindowAttributes(display_, children[i], &attributes) &&
              attributes.map_state == IsViewable) {
            found = children[i];
          }
        }
        if (children) XFree(children);
        return found.has_value();
      },
      kLimit);
  return found;
}

void OwnXServer::resize(XWindowId window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

}  // namespace pellora::testing
