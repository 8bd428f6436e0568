// The installed board as a process, against pellora-devserver: start-up to the first frame of a
// restored session (against a minimal GTK 3 program that draws the same board once, alternating
// the two), memory with 200 numbers shown, and the cost of sitting idle for a minute.
//
//   pellora_bench_process BUNDLE PORT [RUNS]
// BUNDLE is an installed bundle built for the development server on 127.0.0.1:PORT (scripts/bench
// builds it). Runs in the throwaway keyring of scripts/with-keyring: it writes and deletes the
// board's keyring entries.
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

ProgramProcess::Launch boardLaunch(const std::string& bundle) {
  return {bundle + "/pellora", {}, {{"PELLORA_TRACE", "1"}, {"NO_AT_BRIDGE", "1"}}};
}

// Without GDK's OpenGL probe, as the board runs: the comparison is of our own start-up work.
ProgramProcess::Launch minimalLaunch() {
  return {PELLORA_MINIMAL_BOARD, {}, {{"NO_AT_BRIDGE", "1"}, {"GDK_GL", "disable"}}};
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

void memoryAndIdle(const std::string& bundle, DevServerProcess& server, int idleSeconds) {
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
  const auto cpuBefore = processCpuNanoseconds(board.pid());
  const auto switchesBefore = contextSwitches(board.pid());
  const gint64 from = g_get_monotonic_time();
  waitReal(std::chrono::seconds(idleSeconds));
  const auto cpuAfter = processCpuNanoseconds(board.pid());
  const auto switchesAfter = contextSwitches(board.pid());
  const double seconds = static_cast<double>(g_get_monotonic_time() - from) / 1e6;
  if (!cpuBefore || !cpuAfter || !switchesBefore || !switchesAfter) fail("cannot read /proc");
  std::printf(
      "\nIdle for %.0f s, connected, 200 numbers shown (heart-beats every 10 s each way)\n\n",
      seconds);
  printRow("", {"CPU ms", "CPU %", "wakeups", "preempted"});
  const auto switches = switchesBetween(*switchesBefore, *switchesAfter);
  printRow("pellora", {fixed(static_cast<double>(*cpuAfter - *cpuBefore) / 1e6, 1),
                       fixed(static_cast<double>(*cpuAfter - *cpuBefore) / 1e7 / seconds, 3),
                       std::to_string(switches.voluntary), std::to_string(switches.involuntary)});
  std::printf("(CPU from /proc/PID/stat, in clock ticks of %.0f ms)\n",
              1000.0 / sysconf(_SC_CLK_TCK));
}

}  // namespace
}  // namespace pellora::bench

int main(int argc, char** argv) {
  using namespace pellora::bench;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BUNDLE PORT [RUNS] [IDLE-SECONDS]\n", argv[0]);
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

  DevServerProcess server(PELLORA_DEVSERVER, port,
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
  startUp(bundle, runs);
  memoryAndIdle(bundle, server, idleSeconds);
  pellora::testing::clearStoredSession();
  return 0;
}
