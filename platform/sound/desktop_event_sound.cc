#include "sound/desktop_event_sound.h"

#include <canberra.h>
#include <glib.h>

#include <cstdint>
#include <utility>

namespace pellora::sound {

// The library's handle; lives on the worker's thread.
struct DesktopEventSound::Context {
  std::string applicationName;
  std::string applicationId;
  ca_context* handle = nullptr;
  std::uint32_t nextId = 1;

  int open() {
    if (handle) return CA_SUCCESS;
    int status = ca_context_create(&handle);
    if (status < 0) {
      handle = nullptr;
      return status;
    }
    // PulseAudio's protocol alone (PipeWire speaks it too): without a sound server the board is
    // silent, rather than taking the sound card for itself through ALSA.
    status = ca_context_set_driver(handle, "pulse");
    if (status >= 0) {
      status = ca_context_change_props(handle, CA_PROP_APPLICATION_NAME, applicationName.c_str(),
                                       CA_PROP_APPLICATION_ID, applicationId.c_str(), nullptr);
    }
    if (status >= 0) status = ca_context_open(handle);
    if (status < 0) close();
    return status;
  }

  int play(const std::string& eventId, const std::string& file) {
    ca_proplist* properties = nullptr;
    int status = ca_proplist_create(&properties);
    if (status < 0) return status;
    ca_proplist_sets(properties, CA_PROP_EVENT_ID, eventId.c_str());
    ca_proplist_sets(properties, CA_PROP_MEDIA_FILENAME, file.c_str());
    ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
    // Returns once the server has taken the stream; the sound then plays on its own.
    status = ca_context_play_full(handle, nextId++, properties, nullptr, nullptr);
    ca_proplist_destroy(properties);
    return status;
  }

  void close() {
    if (handle) ca_context_destroy(handle);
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
  worker_.setFarewell([context = context_] { context->close(); });
}

DesktopEventSound::~DesktopEventSound() = default;

void DesktopEventSound::prepare() {
  _hand([this, context = context_, alive = std::weak_ptr<int>(alive_)] {
    const int status = context->open();
    return [this, alive, status](bool idle) {
      if (alive.expired()) return;
      if (status < 0) {
        _problem(std::string("cannot connect to the sound server (") + ca_strerror(status) + ")");
      }
      _finished(idle);
    };
  });
}

void DesktopEventSound::play(const std::string& eventId, const std::string& file) {
  _hand([this, context = context_, eventId, file, alive = std::weak_ptr<int>(alive_)] {
    bool connected = false;
    int status = context->open();
    if (status >= 0) {
      connected = true;
      status = context->play(eventId, file);
      if (status == CA_ERROR_DISCONNECTED || status == CA_ERROR_STATE) {
        // The server went away since the last play (a restart): once more on a new connection.
        context->close();
        status = context->open();
        connected = status >= 0;
        if (connected) status = context->play(eventId, file);
      }
    }
    return [this, alive, status, connected, file](bool idle) {
      if (alive.expired()) return;
      if (status < 0) {
        _problem(connected ? "cannot play " + file + " (" + ca_strerror(status) + ")"
                           : std::string("cannot connect to the sound server (") +
                                 ca_strerror(status) + ")");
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
