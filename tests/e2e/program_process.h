#pragma once

#include <glib.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellora::testing {

// One run of a program under test as a child process, with its output and exit watched from
// the GLib main loop, so tests wait for conditions instead of sleeping.
class ProgramProcess {
 public:
  struct Launch {
    std::string executable;
    std::vector<std::string> arguments;
    // Added to (or replacing in) the test's own environment.
    std::map<std::string, std::string> environment;
  };

  explicit ProgramProcess(const Launch& launch);
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  // A process still running is killed and reaped.
  ~ProgramProcess();

  GPid pid() const { return pid_; }

  // The lines written to stdout so far; reads what the pipe holds right now first.
  const std::vector<std::string>& lines();
  bool hasLine(const std::string& line);
  // Pumps the main loop until `line` has been written, up to `limit`.
  bool waitForLine(const std::string& line, std::chrono::milliseconds limit);
  // The first line that starts with `prefix`, waiting for it up to `limit`.
  std::optional<std::string> waitForLineStartingWith(const std::string& prefix,
                                                     std::chrono::milliseconds limit);
  // Everything written to stderr so far.
  const std::string& errorOutput();

  // The exit status (128 + signal when killed) once the process ended within `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  bool running() const { return !waitStatus_; }

 private:
  struct Pipe {
    int fd = -1;
    guint watch = 0;
    std::string pending;
  };
  // Reads whatever `pipe` holds without blocking; closes it at the end of the stream.
  static void readAvailable(Pipe& pipe);
  // The same, outside the pipe's watch.
  static void drain(Pipe& pipe);
  void takeLines();

  GPid pid_ = 0;
  guint childWatch_ = 0;
  std::optional<int> waitStatus_;
  Pipe out_;
  Pipe err_;
  std::vector<std::string> lines_;
};

}  // namespace pellora::testing
