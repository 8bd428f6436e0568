/*
 * Spawns a child with stdout and stderr on pipes and turns its output and exit into state that
 * tests can wait on. Sources on the main loop fill each pipe's pending text and set waitStatus_,
 * while the waiting calls go through runUntil and also read the pipes directly. Stdout is cut into
 * lines_; stderr stays one growing text. The sources hold raw pointers into this object, which is
 * why it cannot be copied and why the destructor removes those still active.
 */
#include "program_process.h"

#include "virtual_clock.h"

#include <glib-unix.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace pellora::testing {
namespace {

// A test program that fails hard must not leave its board or server running (a server left
// behind would keep the fixed port of the next test busy).
void dieWithParent(gpointer) {
  // Runs in the child between fork and exec. The setting survives the exec of an ordinary program.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

using namespace std::chrono_literals;

ProgramProcess::ProgramProcess(const Launch& launch) {
  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>(launch.executable.c_str()));
  for (const auto& argument : launch.arguments)
    argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);

  gchar** environment = g_get_environ();
  for (const auto& [name, value] : launch.environment) {
    environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
  }
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD leaves the exit status for the child watch below; without it GLib would reap
  // the child itself.
  const gboolean spawned =
      g_spawn_async_with_pipes(nullptr, argv.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD,
                               dieWithParent, nullptr, &pid_, nullptr, &out_.fd, &err_.fd, &error);
  g_strfreev(environment);
  if (!spawned) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start " + launch.executable + ": " + message);
  }

  childWatch_ = g_child_watch_add(
      pid_,
      [](GPid, gint status, gpointer self) {
        auto* process = static_cast<ProgramProcess*>(self);
        process->waitStatus_ = status;
        // GLib drops a child watch once it has run, so the id is no longer valid.
        process->childWatch_ = 0;
      },
      this);
  for (Pipe* pipe : {&out_, &err_}) {
    g_unix_set_fd_nonblocking(pipe->fd, TRUE, nullptr);
    // Keeps the pipes empty, so the program never blocks on a full one.
    pipe->watch = g_unix_fd_add(
        pipe->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
          auto* pipe = static_cast<Pipe*>(data);
          readAvailable(*pipe);
          // readAvailable sets fd to -1 at the end of the stream. The return value then removes
          // the source, and clearing the id keeps the destructor from removing it again.
          if (pipe->fd >= 0) return G_SOURCE_CONTINUE;
          pipe->watch = 0;
          return G_SOURCE_REMOVE;
        },
        pipe);
  }
}

ProgramProcess::~ProgramProcess() {
  if (running()) {
    kill(pid_, SIGKILL);
    // The child watch normally reaps the killed process. If it has not run in time, it is removed
    // first so that waitpid alone collects the status and no zombie is left.
    if (!runUntil([this] { return !running(); }, 5s)) {
      g_source_remove(childWatch_);
      waitpid(pid_, nullptr, 0);
    }
  }
  for (Pipe* pipe : {&out_, &err_}) {
    if (pipe->watch) g_source_remove(pipe->watch);
    if (pipe->fd >= 0) close(pipe->fd);
  }
  g_spawn_close_pid(pid_);
}

void ProgramProcess::readAvailable(Pipe& pipe) {
  char buffer[4096];
  // Reads until the pipe is empty (EAGAIN) or ended. This relies on the non-blocking mode set in
  // the constructor, or the last read would wait for more output.
  while (pipe.fd >= 0) {
    const ssize_t count = read(pipe.fd, buffer, sizeof buffer);
    if (count > 0) {
      pipe.pending.append(buffer, static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      return;
    } else {
      close(pipe.fd);
      pipe.fd = -1;
    }
  }
}

void ProgramProcess::drain(Pipe& pipe) {
  readAvailable(pipe);
  // A closed pipe's watch would report the end for ever.
  if (pipe.fd < 0 && pipe.watch) g_clear_handle_id(&pipe.watch, g_source_remove);
}

void ProgramProcess::takeLines() {
  drain(out_);
  std::string::size_type end;
  // With "ab\ncd" pending, "ab" moves to lines_ and "cd" waits for its newline. A last line
  // without a newline stays in pending.
  while ((end = out_.pending.find('\n')) != std::string::npos) {
    lines_.push_back(out_.pending.substr(0, end));
    out_.pending.erase(0, end + 1);
  }
}

const std::vector<std::string>& ProgramProcess::lines() {
  takeLines();
  return lines_;
}

bool ProgramProcess::hasLine(const std::string& line) {
  const auto& all = lines();
  return std::find(all.begin(), all.end(), line) != all.end();
}

bool ProgramProcess::waitForLine(const std::string& line, std::chrono::milliseconds limit) {
  return waitForLineStartingWith(line, limit) == line;
}

std::optional<std::string> ProgramProcess::waitForLineStartingWith(
    const std::string& prefix, std::chrono::milliseconds limit) {
  std::optional<std::string> found;
  runUntil(
      [&] {
        // Each pass searches from the first line, so a line written before the call counts too.
        for (const auto& line : lines()) {
          if (line.starts_with(prefix)) {
            found = line;
            return true;
          }
        }
        // Nothing more can come.
        return !running() && out_.fd < 0;
      },
      limit);
  return found;
}

const std::string& ProgramProcess::errorOutput() {
  drain(err_);
  return err_.pending;
}

std::optional<int> ProgramProcess::waitForExit(std::chrono::milliseconds limit) {
  if (!runUntil([this] { return !running(); }, limit)) return std::nullopt;
  // What was written last is still in the pipes.
  takeLines();
  drain(err_);
  // An exit with 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
  const int status = *waitStatus_;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace pellora::testing
