#pragma once

#include "async/clock.h"
#include "sound/service_worker.h"
#include "speech/speaker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pellora::speech {

// Speaker through speech-dispatcher (libspeechd; espeak-ng speaks English and Hungarian). The
// library comes with a module of the program's own (libpellora_speechd.so, `module`), loaded with
// the connection at the first use, and every call to it runs on a thread of its own,
// so a service that is slow to start or has stopped answering never stalls the board. The first
// problem (a module that cannot be loaded, no service, a refused text, no answer within
// `answerLimit`) is reported once as one line; later ones are silent. A lost connection is made
// again at the next text; a module that could not be loaded is not tried again.
class DesktopSpeaker final : public Speaker {
 public:
  using Report = std::function<void(const std::string& line)>;
  struct Options {
    std::string clientName;
    // Lets the library start the service when none runs (the desktop's usual way).
    bool autospawn = true;
    std::chrono::milliseconds answerLimit{5000};
    // One line on the console by default.
    Report report = {};
    // On the main loop for every text that could not be spoken, the later ones too.
    std::function<void()> failed = {};
    // The module's absolute path, fixed by the program (see sound/loadable_module.h).
    std::string module = {};
  };

  explicit DesktopSpeaker(Options options);
  ~DesktopSpeaker() override;

  void prepare() override;
  void say(const std::string& text, const std::string& language) override;
  void stop() override;

 private:
  struct Connection;
  void _hand(sound::ServiceWorker::Job job);
  // `spoken`: the job was a text to say, which counts as failed when there is a problem.
  static sound::ServiceWorker::Continuation _after(DesktopSpeaker* self, std::weak_ptr<int> alive,
                                                   std::string problem, bool spoken = false);
  void _finished(bool idle);
  void _problem(const std::string& what);

  Options options_;
  std::shared_ptr<Connection> connection_;  // used on the worker's thread only
  sound::ServiceWorker worker_;
  async::Timer answerTimer_;
  bool reported_ = false;
  // Continuations that arrive after this is gone find it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pellora::speech
