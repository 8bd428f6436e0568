#pragma once

#include <string>

namespace pellora::sound {

// Short event sounds through the desktop's sound service. Nothing here ever waits for the
// service: a missing service or a failed play is silence.
class EventSound {
 public:
  virtual ~EventSound() = default;
  // Connects ahead of the first play, so that it starts without the connection's delay.
  virtual void prepare() {}
  // Plays the sound file once (a WAV or Ogg file); `eventId` names the event to the desktop.
  virtual void play(const std::string& eventId, const std::string& file) = 0;
};

}  // namespace pellora::sound
