/*
 * Runs a private PulseAudio process and records what is played on it, so that a test can ask when
 * sound came out and for how long. SoundServer prepares a directory and environment variables,
 * spawns the server and polls until it answers; restart goes through stop and start again on the
 * same address. MonitorRecorder spawns a recorder on the monitor of the server's null sink. Its
 * thread cuts the byte stream into blocks of 10 ms and stores arrival time and peak under a mutex,
 * which the query methods also take. The server has to be running before a recorder is made.
 */
#include "sound_server.h"

#include "virtual_clock.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace pellora::testing {
namespace {

constexpr int kRecordRate = 16000;
// 16000 / 100 = 160 samples, which is 320 bytes of 16-bit mono. The 10 ms that loudTimeAfter adds
// per block rests on this division.
constexpr int kBlockSamples = kRecordRate / 100;  // 10 ms
// About -36 dBFS: far above the null sink's digital silence, far below a chime or a voice.
constexpr int kLoudPeak = 500;

// Asks the server a real question and goes by pactl's exit status, because a socket file alone
// does not show that anything answers behind it.
bool pulseAnswers(const std::string& address) {
  const std::string command = "env PULSE_SERVER=" + address + " pactl info >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

SoundServer::SoundServer() {
  for (const char* sub : {"/run", "/home"})
    g_mkdir_with_parents((directory_.path() + sub).c_str(), 0700);
  std::ofstream(directory_.path() + "/client.conf") << "autospawn = no\n";
  address_ = "unix:" + directory_.path() + "/run/native";
  // Set before start(), since the pactl probe inherits the client configuration from this process.
  g_setenv("PULSE_SERVER", address_.c_str(), TRUE);
  g_setenv("PULSE_CLIENTCONFIG", (directory_.path() + "/client.conf").c_str(), TRUE);
  running_ = start();
}

SoundServer::~SoundServer() {
  stop();
}

std::vector<std::string> SoundServer::clientEnvironment() const {
  return {"PULSE_SERVER=" + address_, "PULSE_CLIENTCONFIG=" + directory_.path() + "/client.conf"};
}

// Returns false if the spawn fails or the server does not answer in time. In the second case
// process_ stays set, so stop() still ends it.
bool SoundServer::start() {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  const std::string home = directory_.path() + "/home";
  const std::string run = directory_.path() + "/run";
  g_subprocess_launcher_setenv(launcher, "HOME", home.c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", run.c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "PULSE_RUNTIME_PATH", (run + "/pulse").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "PULSE_STATE_PATH", (home + "/state").c_str(), TRUE);
  // Nothing of the session: no bus to register on, no display to start one from.
  g_subprocess_launcher_unsetenv(launcher, "DBUS_SESSION_BUS_ADDRESS");
  g_subprocess_launcher_unsetenv(launcher, "DISPLAY");
  const std::string protocol =
      "module-native-protocol-unix socket=" + run + "/native auth-anonymous=1";
  // With -n the default startup script is not read, so the modules come from the two -L options.
  // The negative idle time keeps the server alive while no client is connected.
  process_ = g_subprocess_launcher_spawn(
      launcher, nullptr, "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no",
      "--exit-idle-time=-1", "--log-target=stderr", "-L", protocol.c_str(), "-L",
      "module-null-sink sink_name=board rate=48000 channels=1", nullptr);
  g_object_unref(launcher);
  if (!process_) return false;
  // 250 tries with 20 ms between them make about 5 seconds, plus the time the pactl calls take.
  for (int i = 0; i < 250; ++i) {
    if (g_file_test((run + "/native").c_str(), G_FILE_TEST_EXISTS) && pulseAnswers(address_)) {
      return true;
    }
    g_usleep(20000);
  }
  return false;
}

void SoundServer::stop() {
  if (!process_) return;
  g_subprocess_send_signal(process_, SIGCONT);
  g_subprocess_force_exit(process_);
  // Waiting reaps the process, so restart() does not start the new server while the old one is
  // still there.
  g_subprocess_wait(process_, nullptr, nullptr);
  g_clear_object(&process_);
  running_ = false;
}

void SoundServer::freeze() {
  if (process_) g_subprocess_send_signal(process_, SIGSTOP);
}

void SoundServer::resume() {
  if (process_) g_subprocess_send_signal(process_, SIGCONT);
}

bool SoundServer::restart() {
  stop();
  // A killed server leaves its socket file behind. Without removing it, the file test in start()
  // would pass before the new server has made its own.
  g_remove((directory_.path() + "/run/native").c_str());
  running_ = start();
  return running_;
}

MonitorRecorder::MonitorRecorder(const SoundServer& server) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_setenv(launcher, "PULSE_SERVER", server.address().c_str(), TRUE);
  const std::string rate = "--rate=" + std::to_string(kRecordRate);
  process_ = g_subprocess_launcher_spawn(launcher, nullptr, "parec", "--device=board.monitor",
                                         "--raw", "--format=s16le", rate.c_str(), "--channels=1",
                                         "--latency-msec=10", nullptr);
  g_object_unref(launcher);
  if (!process_) return;
  GInputStream* out = g_subprocess_get_stdout_pipe(process_);
  // The pipe stream belongs to process_, so process_ has to stay referenced until this thread has
  // ended.
  reader_ = std::thread([this, out] { read(out); });
  runUntil([this] { return recording(); }, std::chrono::seconds(5));
}

MonitorRecorder::~MonitorRecorder() {
  // Killing the recorder closes the writing end of the pipe, which ends the blocking read in the
  // thread. Joining before that would wait forever.
  if (process_) {
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
  }
  if (reader_.joinable()) reader_.join();
  g_clear_object(&process_);
}

void MonitorRecorder::read(GInputStream* out) {
  std::vector<std::int16_t> block(kBlockSamples);
  std::size_t filled = 0;
  for (;;) {
    // A read may return less than asked for. After 200 of the 320 bytes, the next read asks for
    // the missing 120 and puts them behind the first.
    const gssize got = g_input_stream_read(out, reinterpret_cast<char*>(block.data()) + filled,
                                           block.size() * 2 - filled, nullptr, nullptr);
    if (got <= 0) return;
    filled += static_cast<std::size_t>(got);
    if (filled < block.size() * 2) continue;
    int peak = 0;
    // The sample is widened to int first, so that -32768 has a positive counterpart.
    for (const std::int16_t sample : block) peak = std::max(peak, std::abs(int{sample}));
    std::lock_guard lock(mutex_);
    // The time is when the block was complete on this side of the pipe, not when a client began to
    // play it.
    blocks_.push_back({std::chrono::steady_clock::now(), peak});
    filled = 0;
  }
}

bool MonitorRecorder::recording() const {
  std::lock_guard lock(mutex_);
  return !blocks_.empty();
}

// Blocks are stored in order of arrival, so the first match is the earliest.
std::optional<SteadyTime> MonitorRecorder::firstSoundAfter(SteadyTime from) const {
  std::lock_guard lock(mutex_);
  for (const Block& block : blocks_) {
    if (block.arrived >= from && block.peak > kLoudPeak) return block.arrived;
  }
  return std::nullopt;
}

std::optional<SteadyTime> MonitorRecorder::lastSoundAfter(SteadyTime from) const {
  std::lock_guard lock(mutex_);
  std::optional<SteadyTime> last;
  for (const Block& block : blocks_) {
    if (block.arrived >= from && block.peak > kLoudPeak) last = block.arrived;
  }
  return last;
}

std::chrono::milliseconds MonitorRecorder::loudTimeAfter(SteadyTime from) const {
  std::lock_guard lock(mutex_);
  std::chrono::milliseconds total{0};
  for (const Block& block : blocks_) {
    // Quiet blocks between loud ones do not count: 20 loud, 50 quiet and 10 loud blocks give 300
    // ms.
    if (block.arrived >= from && block.peak > kLoudPeak) total += std::chrono::milliseconds(10);
  }
  return total;
}

void waitRealTime(std::chrono::milliseconds limit) {
  // The condition never holds, so the limit ends the wait while the main loop keeps running.
  runUntil([] { return false; }, limit);
}

}  // namespace pellora::testing
