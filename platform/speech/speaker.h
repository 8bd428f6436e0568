#pragma once

#include <string>

namespace pellora::speech {

// Speaks short texts through the desktop's speech service. Nothing here ever waits for the
// service: a missing service or one that does not answer is silence.
class Speaker {
 public:
  virtual ~Speaker() = default;
  // Connects ahead of the first text, so that it is spoken without the connection's delay.
  virtual void prepare() {}
  // Speaks `text` in `language` (a code such as "en" or "hu"), cutting short whatever this
  // speaker is still saying: never two of its voices at once.
  virtual void say(const std::string& text, const std::string& language) = 0;
  // Stops what this speaker is saying, if anything.
  virtual void stop() = 0;
};

}  // namespace pellora::speech
