// The installed board as a process, against pellora-devserver: start-up to the first frame of a
// restored session (against a minimal GTK 3 program that draws the same board once, alternating
// the two), memory with 200 numbers shown, the cost of sitting idle for a minute, and the cost of
// the sign-in screen waiting for approval (its progress indicator turns, its countdown changes
// every second).
//
//   pellora_bench_process BUNDLE PORT [RUNS] [IDLE-SECONDS] [PARTS]
// BUNDLE is an installed bundle built for the development server on 127.0.0.1:PORT (scripts/bench
// builds it). PARTS (default all) is any of "start", "idle", "signin", comma-separated. Runs in
// the throwaway keyring of scripts/with-keyring: it writes and deletes the board's keyring
// entries. PELLORA_BENCH_X_PID names the X server the board draws on (scripts/bench starts one
// of its own): GTK 3 draws through XRender, so its drawing costs show up there too.
#include "bench_stats.h"
#include "devserver_process.h"
#include "process_cpu.h"
#include "program_process.h"
#include "stored_session.h"
#include "virtual_clock.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::bench {
namespace {

using namespace std::chrono_literals;
using testing::DevServerProcess;
using testing::ProgramProcess;
using testing::runUntil;

void waitReal(std::chrono::milliseconds duration) {
  runUntil([] { return false; }, duration);
}

[[noreturn]] void fail(const std::string& why, ProgramProcess* program = nullptr) {
  std::fprintf(stderr, "%s\n", why.c_str());
  if (program) std::fprintf(stderr, "%s\n", program->errorOutput().c_str());
  std::exit(1);
}

// A process whose CPU time a figure adds up.
struct Watched {
  std::string name;
  pid_t pid = 0;
};

// A program, and the X server it draws on when its pid is known.
std::vector<Watched> watched(const std::string& name, ProgramProcess& program, pid_t xserver) {
  std::vector<Watched> processes{{name, program.pid()}};
  if (xserver > 0) processes.push_back({"X server", xserver});
  return processes;
}

// Runs the main loop for `duration` of real time and prints the CPU time and the wakeups of each
// process meanwhile, and their sum when there are several.
void printCpuOver(const std::vector<Watched>& processes, std::chrono::seconds duration) {
  struct Reading {
    std::optional<std::uint64_t> cpu;
    std::optional<ThreadSwitches> switches;
  };
  const auto read = [&] {
    std::vector<Reading> readings;
    for (const auto& process : processes) {
      readings.push_back({processCpuNanoseconds(process.pid), contextSwitches(process.pid)});
    }
    return readings;
  };
  const auto before = read();
  const gint64 from = g_get_monotonic_time();
  waitReal(duration);
  const auto after = read();
  const double seconds = static_cast<double>(g_get_monotonic_time() - from) / 1e6;

  printRow("", {"CPU ms", "CPU %", "wakeups", "preempted"});
  const auto cells = [seconds](std::uint64_t cpu, const ContextSwitches& switches) {
    return std::vector<std::string>{fixed(static_cast<double>(cpu) / 1e6, 1),
                                    fixed(static_cast<double>(cpu) / 1e7 / seconds, 3),
                                    std::to_string(switches.voluntary),
                                    std::to_string(switches.involuntary)};
  };
  std::uint64_t totalCpu = 0;
  ContextSwitches totalSwitches;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    if (!before[i].cpu || !after[i].cpu || !before[i].switches || !after[i].switches) {
      fail("cannot read /proc/" + std::to_string(processes[i].pid));
    }
    const std::uint64_t cpu = *after[i].cpu - *before[i].cpu;
    const auto switches = switchesBetween(*before[i].switches, *after[i].switches);
    printRow(processes[i].name, cells(cpu, switches));
    totalCpu += cpu;
    totalSwitches.voluntary += switches.voluntary;
    totalSwitches.involuntary += switches.involuntary;
  }
  if (processes.size() > 1) printRow("together", cells(totalCpu, totalSwitches));
  std::printf("(over %.1f s; CPU from /proc/PID/stat, in clock ticks of %.0f ms)\n", seconds,
              1000.0 / sysconf(_SC_CLK_TCK));
}

ProgramProcess::Launch boardLaunch(const std::string& bundle) {
  return {bundle + "/pellora", {}, {{"PELLORA_TRACE", "1"}, {"NO_AT_BRIDGE", "1"}}};
}

// Without GDK's OpenGL probe, as the board runs: the comparison is of our own start-up work.
ProgramProcess::Launch minimalLaunch() {
  return {PELLORA_MINIMAL_BOARD, {}, {{"NO_AT_BRIDGE", "1"}, {"GDK_GL", "disable"}}};
}

ProgramProcess::Launch minimalSpinnerLaunch() {
  return {PELLORA_MINIMAL_SPINNER, {}, {{"NO_AT_BRIDGE", "1"}, {"GDK_GL", "disable"}}};
}

// Milliseconds from the launch to the "first-frame" line.
double startToFirstFrame(const ProgramProcess::Launch& launch, bool expectBoard) {
  const gint64 launched = g_get_monotonic_time();
  ProgramProcess program(launch);
  if (!program.waitForLine("first-frame", 30s))
    fail("no first frame from " + launch.executable, &program);
  const gint64 painted = g_get_monotonic_time();
  if (expectBoard && !program.hasLine("route: /home")) {
    fail("the board did not start on the restored session", &program);
  }
  return static_cast<double>(painted - launched) / 1000.0;
}

std::size_t numbersIn(const std::string& boardLine) {
  // "board: preparing=[1,2] ready=[3] overlay=none"
  const auto open = boardLine.find('[');
  const auto close = boardLine.find(']');
  if (open == std::string::npos || close == open + 1) return 0;
  return static_cast<std::size_t>(
             std::count(boardLine.begin() + open, boardLine.begin() + close, ',')) +
         1;
}

void startUp(const std::string& bundle, int runs) {
  std::vector<double> minimal;
  std::vector<double> board;
  std::vector<double> ratios;
  // Alternating, so both see the same noise of a shared machine.
  for (int i = 0; i < runs; ++i) {
    minimal.push_back(startToFirstFrame(minimalLaunch(), false));
    board.push_back(startToFirstFrame(boardLaunch(bundle), true));
    ratios.push_back(board.back() / minimal.back());
  }
  const auto m = summarize(minimal);
  const auto b = summarize(board);
  std::printf(
      "\nStart to first frame (launch -> \"first-frame\" on stdout), %d runs each, "
      "alternating\n\n",
      runs);
  printRow("", {"median ms", "p95 ms", "max ms"});
  printRow("minimal GTK 3 program drawing the board",
           {fixed(m.median, 1), fixed(m.p95, 1), fixed(m.max, 1)});
  printRow("pellora, restored session", {fixed(b.median, 1), fixed(b.p95, 1), fixed(b.max, 1)});
  std::printf("ratio of the medians: %.2f; median of the per-pair ratios: %.2f\n",
              b.median / m.median, summarize(ratios).median);
}

void memoryAndIdle(const std::string& bundle, DevServerProcess& server, pid_t xserver,
                   int idleSeconds) {
  ProgramProcess minimal(minimalLaunch());
  if (!minimal.waitForLine("first-frame", 30s)) fail("no minimal program", &minimal);

  ProgramProcess board(boardLaunch(bundle));
  if (!board.waitForLine("board: preparing=[] ready=[] overlay=none", 30s)) {
    fail("the board did not connect", &board);
  }
  for (int number = 1; number <= 200; ++number) {
    const auto reply = server.control("/orders", "{\"number\": " + std::to_string(number) + "}");
    if (reply.status != 200) fail("the control API refused an order: " + reply.body);
  }
  const bool shown = runUntil(
      [&] {
        const auto& lines = board.lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.starts_with("board: ") && numbersIn(line) == 200;
        });
      },
      30s);
  if (!shown) fail("the board never showed 200 numbers", &board);
  waitReal(2s);  // entrances and the allocation settle

  const auto memory = memoryOf(board.pid());
  const auto minimalMemory = memoryOf(minimal.pid());
  if (!memory || !minimalMemory) fail("cannot read /proc/PID/smaps_rollup");
  std::printf("\nMemory, 1280x720\n\n");
  printRow("", {"RSS MB", "PSS MB"});
  printRow("pellora, 200 numbers shown",
           {fixed(memory->rssKb / 1024.0, 1), fixed(memory->pssKb / 1024.0, 1)});
  printRow("minimal GTK 3 program (for scale)",
           {fixed(minimalMemory->rssKb / 1024.0, 1), fixed(minimalMemory->pssKb / 1024.0, 1)});

  // Idle: connected, nothing changes. Heart-beats go both ways every 10 s with the development
  // server's settings.
  waitReal(5s);
  std::printf("\nIdle for %d s, connected, 200 numbers shown (heart-beats every 10 s each way)\n\n",
              idleSeconds);
  printCpuOver(watched("pellora", board, xserver), std::chrono::seconds(idleSeconds));
}

// The sign-in screen of a kiosk whose code nobody has approved yet: the board shows the code card
// with its progress indicator and its countdown, and polls the identity provider (every 5 s, the
// server's default) until someone does. `server` must not approve by itself. Then the smallest
// GTK 3 program that animates the same arc, for scale.
void signInWaiting(const std::string& bundle, DevServerProcess& server, pid_t xserver,
                   int seconds) {
  pellora::testing::clearStoredSession();
  {
    ProgramProcess board(boardLaunch(bundle));
    if (!board.waitForLine("route: /login", 30s)) {
      fail("the board did not show the sign-in", &board);
    }
    if (!server.process().waitForLine("sign-in requested: waiting for approval on the page", 30s)) {
      fail("the board asked for no code", &board);
    }
    waitReal(3s);  // the code card's cross-fade and the first poll
    if (!board.running() || board.hasLine("route: /home")) {
      fail("the board left the sign-in", &board);
    }
    std::printf(
        "\nSign-in screen waiting for approval for %d s (progress indicator, countdown, a poll "
        "every 5 s)\n\n",
        seconds);
    printCpuOver(watched("pellora", board, xserver), std::chrono::seconds(seconds));
  }

  // For scale, on the same X server once the board has gone: what GTK 3 costs for the arc's
  // frames alone.
  ProgramProcess minimal(minimalSpinnerLaunch());
  if (!minimal.waitForLine("first-frame", 30s)) fail("no minimal program", &minimal);
  waitReal(2s);
  std::printf(
      "\nThe smallest GTK 3 program drawing an 18 px arc at 30 frames a second, %d s (for "
      "scale)\n\n",
      seconds);
  printCpuOver(watched("minimal GTK 3 program", minimal, xserver), std::chrono::seconds(seconds));
}

}  // namespace
}  // namespace pellora::bench

int main(int argc, char** argv) {
  using namespace pellora::bench;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BUNDLE PORT [RUNS] [IDLE-SECONDS] [PARTS]\n", argv[0]);
    return 2;
  }
  if (!pellora::testing::inThrowawayKeyring()) {
    std::fprintf(stderr,
                 "run inside scripts/with-keyring: this writes the board's keyring entries\n");
    return 2;
  }
  const std::string bundle = argv[1];
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
  const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
  const int idleSeconds = argc > 4 ? std::atoi(argv[4]) : 60;
  const std::string parts = argc > 5 ? argv[5] : "start,idle,signin";
  const auto wanted = [&](const char* part) { return parts.find(part) != std::string::npos; };
  const char* xPid = g_getenv("PELLORA_BENCH_X_PID");
  const pid_t xserver = xPid ? static_cast<pid_t>(std::atoi(xPid)) : 0;
  if (xserver <= 0)
    std::fprintf(stderr, "PELLORA_BENCH_X_PID unset: the X server is not counted\n");

  if (wanted("start") || wanted("idle")) {
    DevServerProcess server(
        PELLORA_DEVSERVER, port,
        {"--auto-approve", "--poll-interval", "1", "--token-lifetime", "86400"});
    if (!server.waitUntilListening(20s)) fail("no development server", &server.process());

    // Sign in once (approved at once by the server); every later start restores that session.
    pellora::testing::clearStoredSession();
    {
      ProgramProcess board(boardLaunch(bundle));
      if (!board.waitForLine("route: /home", 30s)) fail("the board did not sign in", &board);
      if (!runUntil(pellora::testing::hasStoredEntries, 10s)) fail("no stored session", &board);
      waitReal(1s);
    }
    if (wanted("start")) startUp(bundle, runs);
    if (wanted("idle")) memoryAndIdle(bundle, server, xserver, idleSeconds);
  }
  if (wanted("signin")) {
    // A server of the same address that waits for a person to approve.
    DevServerProcess server(PELLORA_DEVSERVER, port, {});
    if (!server.waitUntilListening(20s)) fail("no development server", &server.process());
    signInWaiting(bundle, server, xserver, idleSeconds);
  }
  pellora::testing::clearStoredSession();
  return 0;
}
