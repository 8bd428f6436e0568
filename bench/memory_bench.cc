// Where the installed board's memory goes: its resident memory by mapping (each library, cache
// file, the heap) against the minimal GTK 3 program that draws the board's first frame, both
// shown under the same X server with 200 numbers on the board. Then the same board once it has
// shown the "Ready!" overlay and played its first chime, against itself before: what the first
// announcement loads, and whether what the overlay held is given back.
//
//   pellora_bench_memory BUNDLE PORT [THRESHOLD-KB [HEAP-DIRECTORY]]
// BUNDLE is an installed bundle built for the development server on 127.0.0.1:PORT (as
// scripts/bench builds it); rows whose sizes differ by less than THRESHOLD-KB (default 128) are
// added up in one. Runs in the throwaway keyring of scripts/with-keyring on the X server of
// DISPLAY, with a PulseAudio of its own so that the chime really plays. With a HEAP-DIRECTORY,
// both programs run under heaptrack instead (its files are kept there), and the table is of
// their heaps by who allocated what they hold with 200 numbers shown.
#include "bench_stats.h"
#include "board_process.h"
#include "devserver_process.h"
#include "heap_categories.h"
#include "mapped_memory.h"
#include "process_cpu.h"
#include "program_process.h"
#include "sound_server.h"
#include "stored_session.h"
#include "virtual_clock.h"

#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pellora::bench {
namespace {

using namespace std::chrono_literals;
using testing::DevServerProcess;
using testing::ProgramProcess;
using testing::runUntil;

// With a heaptrack output file, the program runs under heaptrack.
ProgramProcess::Launch underHeaptrack(ProgramProcess::Launch launch, const std::string& output) {
  if (output.empty()) return launch;
  launch.arguments.insert(launch.arguments.begin(), {"-o", output, launch.executable});
  gchar* heaptrack = g_find_program_in_path("heaptrack");
  if (!heaptrack) fail("heaptrack is not installed");
  launch.executable = heaptrack;
  g_free(heaptrack);
  return launch;
}

ProgramProcess::Launch boardLaunch(const std::string& bundle, const std::string& heaptrack = {}) {
  return underHeaptrack({bundle + "/pellora", {}, {{"PELLORA_TRACE", "1"}, {"NO_AT_BRIDGE", "1"}}},
                        heaptrack);
}

// Without GDK's OpenGL probe, as the board runs.
ProgramProcess::Launch minimalLaunch(const std::string& heaptrack = {}) {
  return underHeaptrack({PELLORA_MINIMAL_BOARD, {}, {{"NO_AT_BRIDGE", "1"}, {"GDK_GL", "disable"}}},
                        heaptrack);
}

MappedMemory readMapped(pid_t pid) {
  const auto memory = mappedMemoryOf(pid);
  if (!memory) fail("cannot read /proc/" + std::to_string(pid) + "/smaps");
  return *memory;
}

void printTotals(const char* name, pid_t pid) {
  const auto memory = memoryOf(pid);
  if (!memory) fail("cannot read /proc/PID/smaps_rollup");
  printRow(name, {fixed(memory->rssKb / 1024.0, 1), fixed(memory->pssKb / 1024.0, 1)});
}

// The child of heaptrack's script that runs `executable` (its others run heaptrack's own
// pipeline).
pid_t childRunning(pid_t parent, const std::string& executable) {
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  pid_t child = 0;
  while (const gchar* name = proc ? g_dir_read_name(proc) : nullptr) {
    const std::string directory = std::string("/proc/") + name;
    gchar* stat = nullptr;
    gchar* commandLine = nullptr;
    gsize length = 0;
    if (!g_file_get_contents((directory + "/stat").c_str(), &stat, nullptr, nullptr)) continue;
    // "pid (comm) state ppid ...": the command may hold spaces, the last ')' ends it.
    const std::string text(stat);
    g_free(stat);
    const auto close = text.rfind(')');
    if (close == std::string::npos || std::atoi(text.c_str() + close + 4) != parent) continue;
    if (g_file_get_contents((directory + "/cmdline").c_str(), &commandLine, &length, nullptr)) {
      if (length > 0 && executable == commandLine) child = static_cast<pid_t>(std::atoi(name));
      g_free(commandLine);
    }
  }
  if (proc) g_dir_close(proc);
  return child;
}

// Ends a program that runs under heaptrack as a crash would (nothing freed on the way out), so
// that what heaptrack records as never freed is what the program held; then waits for heaptrack
// to write its file.
void endUnderHeaptrack(ProgramProcess& script, const std::string& executable) {
  const pid_t program = childRunning(script.pid(), executable);
  if (program <= 0) fail("no " + executable + " under heaptrack", &script);
  kill(program, SIGKILL);
  if (!script.waitForExit(60s)) fail("heaptrack did not finish", &script);
}

void heapOf(const std::string& bundle, DevServerProcess& server, const std::string& directory) {
  const std::string boardFile = directory + "/pellora";
  const std::string minimalFile = directory + "/minimal";
  {
    ProgramProcess minimal(minimalLaunch(minimalFile));
    if (!minimal.waitForLine("first-frame", 60s)) fail("no minimal program", &minimal);
    ProgramProcess board(boardLaunch(bundle, boardFile));
    showTwoHundredNumbers(server, board);
    endUnderHeaptrack(board, bundle + "/pellora");
    endUnderHeaptrack(minimal, PELLORA_MINIMAL_BOARD);
  }
  const auto board = heapCategoriesOf(boardFile + ".zst");
  const auto minimal = heapCategoriesOf(minimalFile + ".zst");
  if (!board || !minimal) fail("heaptrack_print cannot read " + directory);
  std::printf("\nThe heap, 200 numbers shown, Xvfb (heaptrack)\n\n");
  printHeapCategories("pellora", *board, "minimal", *minimal);
}

void run(const std::string& bundle, std::uint16_t port, std::uint64_t thresholdKb,
         const std::string& heapDirectory) {
  testing::SoundServer sound;
  if (!sound.running()) fail("pulseaudio did not start");
  DevServerProcess server(PELLORA_DEVSERVER, port,
                          {"--auto-approve", "--poll-interval", "1", "--token-lifetime", "86400"});
  if (!server.waitUntilListening(20s)) fail("no development server", &server.process());

  // Sign in once (approved at once by the server); the measured start restores that session.
  testing::clearStoredSession();
  {
    ProgramProcess board(boardLaunch(bundle));
    if (!board.waitForLine("route: /home", 30s)) fail("the board did not sign in", &board);
    if (!runUntil(testing::hasStoredEntries, 10s)) fail("no stored session", &board);
    waitReal(1s);
  }
  if (!heapDirectory.empty()) {
    heapOf(bundle, server, heapDirectory);
    testing::clearStoredSession();
    return;
  }

  ProgramProcess minimal(minimalLaunch());
  if (!minimal.waitForLine("first-frame", 30s)) fail("no minimal program", &minimal);
  ProgramProcess board(boardLaunch(bundle));
  showTwoHundredNumbers(server, board);

  std::printf("\nMemory, 200 numbers shown, Xvfb\n\n");
  printRow("", {"RSS MB", "PSS MB"});
  printTotals("pellora", board.pid());
  printTotals("minimal GTK 3 program", minimal.pid());
  const MappedMemory atStart = readMapped(board.pid());
  std::printf("\n");
  printMappedMemory("pellora", atStart, "minimal", readMapped(minimal.pid()), thresholdKb);

  // One number made ready: the overlay with its chime, then gone again.
  const std::size_t seen = board.lines().size();
  const auto saidSince = [&](const std::string& ending) {
    const auto& lines = board.lines();
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end(),
                       [&](const std::string& line) { return line.ends_with(ending); });
  };
  postOrThrow(server, "/orders", "{\"number\": 1000}");
  postOrThrow(server, "/orders/1000/ready", "{}");
  if (!runUntil([&] { return saidSince("overlay=1000"); }, 30s)) {
    fail("the overlay never showed", &board);
  }
  if (!runUntil([&] { return saidSince("overlay=none"); }, 30s)) {
    fail("the overlay never went", &board);
  }
  waitReal(2s);  // its fade-out, and the chime's stream closed
  std::printf("\nThe same board after its first overlay and chime, against itself before\n\n");
  printRow("", {"RSS MB", "PSS MB"});
  printTotals("pellora", board.pid());
  std::printf("\n");
  printMappedMemory("after", readMapped(board.pid()), "before", atStart, thresholdKb);
  testing::clearStoredSession();
}

}  // namespace
}  // namespace pellora::bench

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BUNDLE PORT [THRESHOLD-KB [HEAP-DIRECTORY]]\n", argv[0]);
    return 2;
  }
  if (!pellora::testing::inThrowawayKeyring()) {
    std::fprintf(stderr,
                 "run inside scripts/with-keyring: this writes the board's keyring entries\n");
    return 2;
  }
  pellora::bench::run(argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])),
                      argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 128,
                      argc > 4 ? argv[4] : "");
  return 0;
}
