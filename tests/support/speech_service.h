#pragma once

#include "file_fixtures.h"

#include "sound_server.h"

#include <gio/gio.h>

#include <string>

namespace pellora::testing {

// speech-dispatcher of the test's own with espeak-ng as its only voice, speaking on a
// SoundServer, on a socket in a throwaway directory. Constructing it points this process's
// speech clients at it (SPEECHD_ADDRESS); destroying it stops it.
class SpeechService {
 public:
  explicit SpeechService(const SoundServer& sound);
  ~SpeechService();
  SpeechService(const SpeechService&) = delete;
  SpeechService& operator=(const SpeechService&) = delete;

  // Whether it took connections within a few seconds.
  bool running() const { return running_; }
  const std::string& socketPath() const { return socket_; }

  // Freezes the service (SIGSTOP): it keeps its socket but answers nothing. resume() undoes it.
  void freeze();
  void resume();

 private:
  TemporaryDirectory directory_{"pellora-speech-XXXXXX"};
  std::string socket_;
  GSubprocess* process_ = nullptr;
  bool running_ = false;
};

// A socket that takes connections and never says a word: a service that has hung.
class SilentSocket {
 public:
  SilentSocket();
  ~SilentSocket();
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  const std::string& path() const { return path_; }

 private:
  TemporaryDirectory directory_{"pellora-silent-XXXXXX"};
  std::string path_;
  int fd_ = -1;
};

}  // namespace pellora::testing
