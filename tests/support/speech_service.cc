/*
 * Runs a private speech-dispatcher process that speaks through a given SoundServer, and offers a
 * socket that never replies. SpeechService writes its configuration, spawns the process and then
 * tries to connect until that works or the tries run out. The SoundServer should be up first,
 * because its address goes into the configuration and its client variables into the process's
 * environment. SilentSocket needs no process: it listens and leaves the connections waiting.
 */
#include "speech_service.h"

#include <glib/gstdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>

namespace pellora::testing {
namespace {

bool takesConnections(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // Zeroed, and filled with at most one byte less than the array holds, so the path stays
  // terminated.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  // The connection was just a probe, so it is closed whether or not connect worked.
  close(fd);
  return connected;
}

}  // namespace

SpeechService::SpeechService(const SoundServer& sound) {
  const std::string config = directory_.path() + "/conf";
  g_mkdir_with_parents((config + "/modules").c_str(), 0700);
  g_mkdir_with_parents((directory_.path() + "/log").c_str(), 0700);
  g_mkdir_with_parents((directory_.path() + "/run").c_str(), 0700);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // well before the service is spawned and reads it.
  std::ofstream(config + "/speechd.conf")
      << "AudioOutputMethod \"pulse\"\n"
      << "AudioPulseServer \"" << sound.address() << "\"\n"
      << "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
      << "DefaultModule espeak-ng\n"
      << "DefaultLanguage \"en\"\n";
  std::ofstream(config + "/modules/espeak-ng.conf") << "# espeak-ng with its defaults\n";
  socket_ = directory_.path() + "/speechd.sock";
  g_setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket_).c_str(), TRUE);

  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_setenv(launcher, "HOME", directory_.path().c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", (directory_.path() + "/run").c_str(),
                               TRUE);
  for (const std::string& variable : sound.clientEnvironment()) {
    // Splits at the first '=', so a value may contain more of them: "PULSE_SERVER=unix:/tmp/a=b"
    // gives the value "unix:/tmp/a=b".
    const auto equals = variable.find('=');
    g_subprocess_launcher_setenv(launcher, variable.substr(0, equals).c_str(),
                                 variable.substr(equals + 1).c_str(), TRUE);
  }
  g_subprocess_launcher_unsetenv(launcher, "DBUS_SESSION_BUS_ADDRESS");
  const std::string log = directory_.path() + "/log";
  const std::string pid = directory_.path() + "/speechd.pid";
  // In single mode the process does not fork into the background, so process_ is the service
  // itself and freeze() and the destructor signal the right one. A timeout of 0 keeps it from
  // quitting when it has no clients.
  process_ = g_subprocess_launcher_spawn(launcher, nullptr, "speech-dispatcher", "--run-single",
                                         "--communication-method", "unix_socket", "--socket-path",
                                         socket_.c_str(), "--timeout", "0", "--config-dir",
                                         config.c_str(), "--log-dir", log.c_str(), "--log-level",
                                         "2", "--pid-file", pid.c_str(), nullptr);
  g_object_unref(launcher);
  if (!process_) return;
  // The socket exists before the voice is ready; connections are taken once it is.
  for (int i = 0; i < 500 && !running_; ++i) {
    // Up to 500 tries with 20 ms between them, about 10 seconds. If none connects, running_ stays
    // false and the process is left for the destructor to end.
    running_ = takesConnections(socket_);
    if (!running_) g_usleep(20000);
  }
}

SpeechService::~SpeechService() {
  if (process_) {
    // A process frozen by SIGSTOP does not act on SIGTERM until it is continued, and the wait
    // below would hang.
    g_subprocess_send_signal(process_, SIGCONT);
    // Its voice modules end with it.
    g_subprocess_send_signal(process_, SIGTERM);
    g_subprocess_wait(process_, nullptr, nullptr);
    g_clear_object(&process_);
  }
}

void SpeechService::freeze() {
  if (process_) g_subprocess_send_signal(process_, SIGSTOP);
}

void SpeechService::resume() {
  if (process_) g_subprocess_send_signal(process_, SIGCONT);
}

SilentSocket::SilentSocket() {
  path_ = directory_.path() + "/silent.sock";
  fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
  // Nothing ever calls accept: the kernel completes connections into the backlog of 16, so a
  // client sees its connect succeed and then waits for an answer that does not come.
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    listen(fd_, 16);
  }
}

SilentSocket::~SilentSocket() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace pellora::testing
