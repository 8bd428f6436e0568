#include "speech/desktop_speaker.h"

#include "sound/loadable_module.h"
#include "speech/speechd_module.h"

#include <glib.h>

#include <utility>

namespace pellora::speech {

// The module and the library's connection; lives on the worker's thread.
struct DesktopSpeaker::Connection {
  std::string clientName;
  bool autospawn = true;
  std::string moduleFile;
  const SpeechdModule* module = nullptr;
  std::string moduleError;  // set once loading failed: not tried again
  void* handle = nullptr;

  // Empty when connected, else why not.
  std::string open() {
    if (handle) return {};
    if (!module && moduleError.empty()) {
      const sound::ModuleEntry entry =
          sound::loadModule(moduleFile, kSpeechdModuleEntry, kSpeechdModuleVersion);
      module = static_cast<const SpeechdModule*>(entry.table);
      if (!module) moduleError = "cannot load the speech module (" + entry.error + ")";
    }
    if (!module) return moduleError;
    char* error = nullptr;
    handle = module->open(clientName.c_str(), autospawn, &error);
    std::string why = error ? error : "no connection";
    module->freeError(error);
    if (handle) return {};
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return "cannot connect to the speech service (" + why + ")";
  }

  // Empty when the text was taken.
  std::string say(const std::string& text, const std::string& language) {
    module->cancel(handle);
    if (module->setLanguage(handle, language.c_str()) != 0) {
      return "the speech service refused the language " + language;
    }
    if (module->say(handle, text.c_str()) < 0) return "the speech service refused a text";
    return {};
  }

  void cancel() {
    if (handle) module->cancel(handle);
  }

  void close() {
    if (handle) module->close(handle);
    handle = nullptr;
  }
};

DesktopSpeaker::DesktopSpeaker(Options options)
    : options_(std::move(options)), connection_(std::make_shared<Connection>()) {
  if (!options_.report) {
    options_.report = [](const std::string& line) { g_printerr("%s\n", line.c_str()); };
  }
  connection_->clientName = options_.clientName;
  connection_->autospawn = options_.autospawn;
  connection_->moduleFile = options_.module;
  worker_.setFarewell([connection = connection_] {
    connection->cancel();
    connection->close();
  });
}

DesktopSpeaker::~DesktopSpeaker() = default;

void DesktopSpeaker::prepare() {
  _hand([this, alive = std::weak_ptr<int>(alive_), connection = connection_] {
    return _after(this, alive, connection->open());
  });
}

void DesktopSpeaker::say(const std::string& text, const std::string& language) {
  _hand([this, alive = std::weak_ptr<int>(alive_), connection = connection_, text, language] {
    std::string problem = connection->open();
    if (problem.empty()) {
      problem = connection->say(text, language);
      if (!problem.empty()) {
        // The service may have restarted since the last text: once more on a new connection.
        connection->close();
        problem = connection->open();
        if (problem.empty()) problem = connection->say(text, language);
      }
    }
    return _after(this, alive, std::move(problem), true);
  });
}

void DesktopSpeaker::stop() {
  _hand([this, alive = std::weak_ptr<int>(alive_), connection = connection_] {
    connection->cancel();
    return _after(this, alive, {});
  });
}

// Runs on the worker's thread, where this may already be gone: builds what the main loop does
// next, touching nothing of this until the main loop finds it alive.
sound::ServiceWorker::Continuation DesktopSpeaker::_after(DesktopSpeaker* self,
                                                          std::weak_ptr<int> alive,
                                                          std::string problem, bool spoken) {
  return [self, alive = std::move(alive), problem = std::move(problem), spoken](bool idle) {
    if (alive.expired()) return;
    if (!problem.empty()) self->_problem(problem);
    if (!problem.empty() && spoken && self->options_.failed) self->options_.failed();
    self->_finished(idle);
  };
}

void DesktopSpeaker::_hand(sound::ServiceWorker::Job job) {
  // A service that takes the connection but never answers holds the worker: told once.
  if (!answerTimer_.isActive()) {
    answerTimer_ = async::Timer::after(options_.answerLimit,
                                       [this] { _problem("the speech service does not answer"); });
  }
  worker_.post(std::move(job));
}

void DesktopSpeaker::_finished(bool idle) {
  answerTimer_.cancel();
  if (!idle) {
    answerTimer_ = async::Timer::after(options_.answerLimit,
                                       [this] { _problem("the speech service does not answer"); });
  }
}

void DesktopSpeaker::_problem(const std::string& what) {
  if (reported_) return;
  reported_ = true;
  options_.report("[Speech] Numbers are not spoken: " + what);
}

}  // namespace pellora::speech
