#pragma once

#include "program_process.h"
#include "x11_display.h"

#include <optional>
#include <string>

namespace pellora::testing {

// An X server of the test's own (Xvfb) with one screen of the given size. It ends as a session
// would end it, so it removes its lock file and socket.
class OwnXServer {
 public:
  OwnXServer(int width, int height);
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  ~OwnXServer();

  bool opened() const { return display_ != nullptr; }
  // The display's name, as DISPLAY holds it.
  const std::string& name() const { return name_; }

  // The whole screen, as an RGB24 image.
  X11Display::Image capture();
  // The first top-level window mapped on the screen, once one is.
  std::optional<XWindowId> waitForTopLevel();
  // Resizes `window` as a window manager would, and waits until the server has done it.
  void resize(XWindowId window, int width, int height);

 private:
  int width_;
  int height_;
  ProgramProcess server_;
  std::string name_;
  _XDisplay* display_ = nullptr;
};

}  // namespace pellora::testing
