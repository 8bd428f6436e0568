#pragma once

#include "async/clock.h"
#include "sound/event_sound.h"
#include "sound/service_worker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pellora::sound {

// EventSound through libcanberra on PulseAudio (or PipeWire's PulseAudio service), the desktop's
// event-sound service. The library comes with a module of the program's own
// (libpellora_canberra.so, `module`), loaded at the first play or prepare, and every call to it
// runs on a thread of its own. The first problem (a module that cannot be loaded, no sound
// server, a file that cannot be played, a server that does not answer within `answerLimit`) is
// reported once as one line; later ones are silent. A lost connection is made again at the next
// play, so a sound server that starts after the board is used; a module that could not be loaded
// is not tried again.
class DesktopEventSound final : public EventSound {
 public:
  using Report = std::function<void(const std::string& line)>;
  struct Options {
    std::string applicationName;
    std::string applicationId;
    std::chrono::milliseconds answerLimit{5000};
    // One line on the console by default.
    Report report = {};
    // On the main loop for every play that could not be made, the later ones too.
    std::function<void()> failed = {};
    // The module's absolute path, fixed by the program (see loadable_module.h).
    std::string module = {};
  };

  explicit DesktopEventSound(Options options);
  ~DesktopEventSound() override;

  void prepare() override;
  void play(const std::string& eventId, const std::string& file) override;

 private:
  struct Context;
  void _hand(ServiceWorker::Job job);
  void _finished(bool idle);
  void _problem(const std::string& what);

  Options options_;
  std::shared_ptr<Context> context_;  // used on the worker's thread only
  ServiceWorker worker_;
  async::Timer answerTimer_;
  bool reported_ = false;
  // Continuations that arrive after this is gone find it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pellora::sound
