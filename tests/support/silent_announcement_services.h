#pragma once

#include "sound/event_sound.h"
#include "speech/speaker.h"

#include <string>

namespace pellora::testing {

// Event sounds and speech that do nothing, for tests that build the board but are not about its
// announcements: the desktop's real services would chime out loud on a machine with a sound
// server, and print a line on one without.
class SilentEventSound : public sound::EventSound {
 public:
  void play(const std::string&, const std::string&) override {}
};

class SilentSpeaker : public speech::Speaker {
 public:
  void say(const std::string&, const std::string&) override {}
  void stop() override {}
};

}  // namespace pellora::testing
