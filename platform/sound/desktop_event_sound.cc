/*
 * Plays event sounds through jobs on a worker, so a slow sound server does not hold up the caller.
 * A job connects if there is no connection yet, plays, and returns a closure that deals with the
 * outcome in the object. The jobs share the Context by pointer, so it outlasts the object while
 * they need it. A timer watches for a job that does not end, and only the first problem is
 * reported.
 */
#include "sound/desktop_event_sound.h"

#include "sound/canberra_module.h"
#include "sound/loadable_module.h"

#include <glib.h>

#include <cstdint>
#include <utility>

namespace pellora::sound {

// The module and the library's handle; lives on the worker's thread.
struct DesktopEventSound::Context {
  std::string applicationName;
  std::string applicationId;
  std::string moduleFile;
  const CanberraModule* module = nullptr;
  std::string moduleError;  // set once loading failed: not tried again
  void* handle = nullptr;
  // A retry takes a new number too: a first play that finds the server lost uses 1, then 2.
  std::uint32_t nextId = 1;

  // Empty when connected, else why not.
  std::string open() {
    if (handle) return {};
    // A failed load is remembered for good, but a failed connection leaves handle null, so the
    // next call tries to connect again.
    if (!module && moduleError.empty()) {
      const ModuleEntry entry =
          loadModule(moduleFile, kCanberraModuleEntry, kCanberraModuleVersion);
      module = static_cast<const CanberraModule*>(entry.table);
      if (!module) moduleError = "cannot load the sound module (" + entry.error + ")";
    }
    if (!module) return moduleError;
    int status = 0;
    handle = module->open(applicationName.c_str(), applicationId.c_str(), &status);
    if (handle) return {};
    return std::string("cannot connect to the sound server (") + module->describe(status) + ")";
  }

  // Empty when the server took the sound.
  std::string play(const std::string& eventId, const std::string& file) {
    int status = module->play(handle, nextId++, eventId.c_str(), file.c_str());
    if (module->lostServer(status)) {
      // The server went away since the last play (a restart): once more on a new connection.
      close();
      if (std::string problem = open(); !problem.empty()) return problem;
      status = module->play(handle, nextId++, eventId.c_str(), file.c_str());
    }
    if (status >= 0) return {};
    return "cannot play " + file + " (" + module->describe(status) + ")";
  }

  // Nulling the handle lets open() connect anew and makes a second close do nothing.
  void close() {
    if (handle) module->close(handle);
    handle = nullptr;
  }
};

DesktopEventSound::DesktopEventSound(Options options)
    : options_(std::move(options)), context_(std::make_shared<Context>()) {
  if (!options_.report) {
    options_.report = [](const std::string& line) { g_printerr("%s\n", line.c_str()); };
  }
  context_->applicationName = options_.applicationName;
  context_->applicationId = options_.applicationId;
  context_->moduleFile = options_.module;
  // Captures the context, not this, so closing the connection needs nothing of the object.
  worker_.setFarewell([context = context_] { context->close(); });
}

DesktopEventSound::~DesktopEventSound() = default;

void DesktopEventSound::prepare() {
  _hand([this, context = context_, alive = std::weak_ptr<int>(alive_)] {
    std::string problem = context->open();
    return [this, alive, problem = std::move(problem)](bool idle) {
      // Checked before this is used, as the object may have gone while the job ran.
      if (alive.expired()) return;
      if (!problem.empty()) _problem(problem);
      _finished(idle);
    };
  });
}

void DesktopEventSound::play(const std::string& eventId, const std::string& file) {
  _hand([this, context = context_, eventId, file, alive = std::weak_ptr<int>(alive_)] {
    std::string problem = context->open();
    if (problem.empty()) problem = context->play(eventId, file);
    return [this, alive, problem = std::move(problem)](bool idle) {
      if (alive.expired()) return;
      if (!problem.empty()) {
        _problem(problem);
        // Called at each failed play, even when _problem stays quiet because it has reported
        // before.
        if (options_.failed) options_.failed();
      }
      _finished(idle);
    };
  });
}

void DesktopEventSound::_hand(ServiceWorker::Job job) {
  // A server that takes the connection but never answers holds the worker: told once.
  if (!answerTimer_.isActive()) {
    answerTimer_ = async::Timer::after(options_.answerLimit,
                                       [this] { _problem("the sound server does not answer"); });
  }
  worker_.post(std::move(job));
}

// With two plays handed over together, the first arms the timer and the second leaves it running;
// when the first ends, the full limit starts again for the second, and when that ends with the
// worker idle the timer stays off.
void DesktopEventSound::_finished(bool idle) {
  answerTimer_.cancel();
  if (!idle) {
    answerTimer_ = async::Timer::after(options_.answerLimit,
                                       [this] { _problem("the sound server does not answer"); });
  }
}

void DesktopEventSound::_problem(const std::string& what) {
  if (reported_) return;
  reported_ = true;
  options_.report("[Sound] Event sounds are silent: " + what);
}

}  // namespace pellora::sound
