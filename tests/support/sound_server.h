#pragma once

#include "file_fixtures.h"

#include <gio/gio.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellora::testing {

using SteadyTime = std::chrono::steady_clock::time_point;

// A PulseAudio server of the test's own: a throwaway runtime directory, a native socket without
// authentication and one null sink ("board") as the default, so whatever plays can be recorded
// from its monitor. Constructing it points this process's sound clients at it (PULSE_SERVER, and
// a client configuration that never starts a server of its own); destroying it stops the server.
class SoundServer {
 public:
  SoundServer();
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Whether the server answered within a few seconds (pulseaudio installed, socket up).
  bool running() const { return running_; }
  const std::string& address() const { return address_; }
  const std::string& directory() const { return directory_.path(); }
  // The environment a client process needs to use this server.
  std::vector<std::string> clientEnvironment() const;

  // Freezes the server (SIGSTOP): it keeps its socket but answers nothing. resume() undoes it.
  void freeze();
  void resume();
  // Stops the server and starts a new one on the same socket.
  bool restart();
  // Stops the server for good: its clients find nobody at the address.
  void stop();

 private:
  bool start();

  TemporaryDirectory directory_{"pellora-sound-XXXXXX"};
  std::string address_;
  GSubprocess* process_ = nullptr;
  bool running_ = false;
};

// Records the sink's monitor (parec, 16 kHz mono) from construction on and notes, for every
// 10 ms of sound, when it arrived and how loud it was. Reading runs on a thread of its own, so
// the times are right whatever the main loop is doing.
class MonitorRecorder {
 public:
  explicit MonitorRecorder(const SoundServer& server);
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // Whether the recording has begun (its first block arrived).
  bool recording() const;
  // When the first block louder than silence arrived at or after `from`, if one did.
  std::optional<SteadyTime> firstSoundAfter(SteadyTime from) const;
  // When the last loud block arrived, if any did after `from`.
  std::optional<SteadyTime> lastSoundAfter(SteadyTime from) const;
  // How long the sound lasted in all, in loud blocks after `from`.
  std::chrono::milliseconds loudTimeAfter(SteadyTime from) const;

 private:
  struct Block {
    SteadyTime arrived;
    int peak;
  };
  void read(GInputStream* out);

  GSubprocess* process_ = nullptr;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<Block> blocks_;
};

// Waits (pumping the main loop) up to `limit` of real time, then returns.
void waitRealTime(std::chrono::milliseconds limit);

}  // namespace pellora::testing
