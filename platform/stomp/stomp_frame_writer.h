#pragma once

#include "stomp/stomp_frame.h"

#include <string>

namespace pellora::stomp {

// Puts frames on the wire: the command, each header as "name:value", a blank line, the body and
// a NUL, every line ending in a single line feed. The headers are written exactly as given; no
// content-length is added.
class StompFrameWriter {
 public:
  // STOMP 1.2 header escaping from now on (a session turns it on once it negotiated a version
  // above 1.0). CONNECT and CONNECTED are never escaped, whatever the setting.
  void setHeaderEscaping(bool on) { escaping_ = on; }
  std::string write(const StompFrame& frame) const;

 private:
  bool escaping_ = false;
};

}  // namespace pellora::stomp
