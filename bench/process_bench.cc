// The installed board as a process, against pellora-devserver: start-up to the first frame of a
// restored session (against a minimal GTK 3 program that draws the same board once, alternating
// the two), memory with 200 numbers shown, the overlay's fade, the cost of sitting idle for a
// minute, and the cost of the sign-in screen waiting for approval (its progress indicator turns,
// its countdown changes every second).
//
//   pellora_bench_process BUNDLE PORT [RUNS] [IDLE-SECONDS] [PARTS] [--cage[=WxH] [--x11]]
// BUNDLE is an installed bundle built for the development server on 127.0.0.1:PORT (scripts/bench
// builds it). PARTS (default all) is any of "start", "memory", "overlay", "idle", "signin",
// "screen" (the screen benchmark's message to pixel and animations, as a client of the same
// display server; not in the default), comma-separated. Runs in
// the throwaway keyring of scripts/with-keyring: it writes and deletes the board's keyring
// entries. The programs are shown on the X server of DISPLAY (its process named by
// PELLORA_BENCH_X_PID: GTK 3 draws through XRender, so its drawing costs show up there too), or
// with --cage on a headless cage of the bench's own (--cage=WxH: a cage whose output has that
// size), where the board runs as its systemd unit
// runs it: `--kiosk`, with a watchdog. With --x11 as well, the programs are X11 clients of cage's
// Xwayland (GDK_BACKEND=x11) rather than Wayland clients of cage, and the display server's CPU is
// cage's and Xwayland's together.
#include "bench_stats.h"
#include "board_process.h"
#include "devserver_process.h"
#include "notify_socket.h"
#include "own_x_server.h"
#include "process_cpu.h"
#include "program_process.h"
#include "stored_session.h"
#include "virtual_clock.h"
#include "x_client_pixmaps.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::bench {
namespace {

using namespace std::chrono_literals;
using testing::DevServerProcess;
using testing::NotifySocket;
using testing::ProgramProcess;
using testing::runUntil;

// Where the programs are shown: an X server that scripts/bench started, or a headless cage.
struct DisplayServer {
  std::string name;
  pid_t pid = 0;
  // Started by it when the first program connects (cage's Xwayland, by its name and display):
  // looked for at each measurement.
  std::string helperName;
  std::string helperArgument;
  // For every program shown on it.
  std::map<std::string, std::string> environment;
  // The board's own, as it runs there.
  std::vector<std::string> boardArguments;
  std::map<std::string, std::string> boardEnvironment;
  // The X display the programs are shown on, when they are X11 clients: where their pixmaps are.
  std::string xDisplay;
};

// The watchdog period of host/systemd/pellora.service.in.
constexpr auto kWatchdog = 30s;

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// A cage with wlroots' software renderer, kept alive by a program that only waits: each board is
// another client of it, as after a restart by systemd. Without a size, on one headless output
// (1280x720). With one, on an output of that size: cage's X11 backend, its output a window on an
// X server of the bench's own, resized there as a window manager would (this cage cannot give a
// headless output another mode). That X server is small, so showing cage's frames costs it next
// to nothing, as a screen's scan-out does, and it is not counted.
class Cage {
 public:
  explicit Cage(std::optional<ScreenSize> size)
      : host_(size ? std::make_unique<testing::OwnXServer>(320, 240) : nullptr),
        process_({"/usr/bin/cage",
                  {"--", "/bin/sh", "-c",
                   "echo \"cage: $WAYLAND_DISPLAY $$ ${DISPLAY:-}\"; exec sleep 2147483647"},
                  outputs(host_.get())}),
        size_(size) {
    const auto line = process_.waitForLineStartingWith("cage: ", 20s);
    if (!line) fail("cage did not start (it refuses to run as root)", &process_);
    // "cage: WAYLAND_DISPLAY PID DISPLAY"
    const auto first = line->find(' ', 6);
    const auto second = line->find(' ', first + 1);
    waylandDisplay_ = line->substr(6, first - 6);
    waiter_ = static_cast<pid_t>(std::atoi(line->c_str() + first + 1));
    if (second != std::string::npos) xDisplay_ = line->substr(second + 1);
    if (size_) resizeOutput();
  }
  Cage(const Cage&) = delete;
  Cage& operator=(const Cage&) = delete;
  // Its one program ending ends cage, which takes its socket away.
  ~Cage() {
    if (waiter_ > 0) kill(waiter_, SIGTERM);
    process_.waitForExit(10s);
  }

  // The programs as its Wayland clients, or (x11) as X11 clients of its Xwayland.
  DisplayServer displayServer(const NotifySocket& systemd, bool x11) const {
    if (x11 && xDisplay_.empty()) fail("cage offers no Xwayland display (xwayland missing?)");
    const std::string name = size_ ? "cage" : "headless cage";
    return {x11 ? name + " + Xwayland" : name,
            process_.pid(),
            x11 ? "Xwayland" : "",
            x11 ? xDisplay_ : "",
            x11 ? std::map<std::string, std::string>{{"GDK_BACKEND", "x11"}, {"DISPLAY", xDisplay_}}
                : std::map<std::string, std::string>{{"GDK_BACKEND", "wayland"},
                                                     {"WAYLAND_DISPLAY", waylandDisplay_}},
            {"--kiosk"},
            {{"NOTIFY_SOCKET", systemd.path().string()},
             {"WATCHDOG_USEC", std::to_string(std::chrono::microseconds(kWatchdog).count())}},
            x11 ? xDisplay_ : ""};
  }

 private:
  static std::map<std::string, std::string> outputs(const testing::OwnXServer* host) {
    std::map<std::string, std::string> environment{{"WLR_RENDERER", "pixman"},
                                                   {"WLR_LIBINPUT_NO_DEVICES", "1"}};
    if (host) {
      if (!host->opened()) fail("no X server for cage's output");
      environment.insert(
          {{"WLR_BACKENDS", "x11"}, {"WLR_X11_OUTPUTS", "1"}, {"DISPLAY", host->name()}});
    } else {
      environment.insert({{"WLR_BACKENDS", "headless"}, {"WLR_HEADLESS_OUTPUTS", "1"}});
    }
    return environment;
  }

  // Until its Xwayland's screen, which follows the output, has the size.
  void resizeOutput() {
    const auto window = host_->waitForTopLevel();
    if (!window) fail("cage showed no output window", &process_);
    host_->resize(*window, size_->width, size_->height);
    const bool resized = runUntil(
        [&] {
          Display* display = XOpenDisplay(xDisplay_.c_str());
          if (!display) return false;
          const bool done = DisplayWidth(display, DefaultScreen(display)) == size_->width &&
                            DisplayHeight(display, DefaultScreen(display)) == size_->height;
          XCloseDisplay(display);
          return done;
        },
        20s);
    if (!resized) fail("cage's output never took its size", &process_);
  }

  std::unique_ptr<testing::OwnXServer> host_;
  ProgramProcess process_;
  std::string waylandDisplay_;
  std::string xDisplay_;
  pid_t waiter_ = 0;
  std::optional<ScreenSize> size_;
};

// The board fills the screen in kiosk mode, as on a wall, so that each screen size is measured
// the same way (and a 4K screen is drawn at scale 2 as it would be there).
DisplayServer xServer() {
  const char* pid = g_getenv("PELLORA_BENCH_X_PID");
  const char* display = g_getenv("DISPLAY");
  DisplayServer server;
  server.name = "Xvfb";
  server.pid = pid ? static_cast<pid_t>(std::atoi(pid)) : 0;
  server.boardArguments = {"--kiosk"};
  server.xDisplay = display ? display : "";
  return server;
}

// A process whose CPU time a figure adds up.
struct Watched {
  std::string name;
  pid_t pid = 0;
};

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

// A program, and the display server it draws on when its pid is known.
// The display server's processes: itself and its helper, when it has started one.
std::vector<Watched> serverProcesses(const DisplayServer& display) {
  std::vector<Watched> processes;
  if (display.pid <= 0) return processes;
  processes.push_back({display.helperName.empty() ? display.name : "cage", display.pid});
  if (!display.helperName.empty()) {
    for (const pid_t helper : processesWithArgument(display.helperName, display.helperArgument)) {
      processes.push_back({display.helperName, helper});
    }
  }
  return processes;
}

std::vector<pid_t> serverPids(const DisplayServer& display) {
  std::vector<pid_t> pids;
  for (const auto& process : serverProcesses(display)) pids.push_back(process.pid);
  return pids;
}

std::vector<Watched> watched(const std::string& name, ProgramProcess& program,
                             const DisplayServer& display) {
  std::vector<Watched> processes{{name, program.pid()}};
  for (const auto& server : serverProcesses(display)) processes.push_back(server);
  return processes;
}

ProgramProcess::Launch boardLaunch(const std::string& bundle, const DisplayServer& display) {
  ProgramProcess::Launch launch{
      bundle + "/pellora", display.boardArguments, {{"PELLORA_TRACE", "1"}, {"NO_AT_BRIDGE", "1"}}};
  launch.environment.insert(display.environment.begin(), display.environment.end());
  launch.environment.insert(display.boardEnvironment.begin(), display.boardEnvironment.end());
  return launch;
}

// A yardstick program: without GDK's OpenGL probe, as the board runs (the comparison is of our
// own work), at the scale the kiosk board takes on this screen (PELLORA_BENCH_SCALE, default 1).
ProgramProcess::Launch yardstickLaunch(const char* program, const DisplayServer& display) {
  ProgramProcess::Launch launch{program, {}, {{"NO_AT_BRIDGE", "1"}, {"GDK_GL", "disable"}}};
  if (const char* scale = g_getenv("PELLORA_BENCH_SCALE")) launch.environment["GDK_SCALE"] = scale;
  launch.environment.insert(display.environment.begin(), display.environment.end());
  return launch;
}

ProgramProcess::Launch minimalLaunch(const DisplayServer& display) {
  return yardstickLaunch(PELLORA_MINIMAL_BOARD, display);
}

ProgramProcess::Launch minimalSpinnerLaunch(const DisplayServer& display) {
  return yardstickLaunch(PELLORA_MINIMAL_SPINNER, display);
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

void startUp(const std::string& bundle, const DisplayServer& display, int runs) {
  std::vector<double> minimal;
  std::vector<double> board;
  std::vector<double> ratios;
  // Alternating, so both see the same noise of a shared machine.
  for (int i = 0; i < runs; ++i) {
    minimal.push_back(startToFirstFrame(minimalLaunch(display), false));
    board.push_back(startToFirstFrame(boardLaunch(bundle, display), true));
    ratios.push_back(board.back() / minimal.back());
  }
  const auto m = summarize(minimal);
  const auto b = summarize(board);
  std::printf(
      "\nStart to first frame (launch -> \"first-frame\" on stdout), %s, %d runs each, "
      "alternating\n\n",
      display.name.c_str(), runs);
  printRow("", {"median ms", "p95 ms", "max ms"});
  printRow("minimal GTK 3 program drawing the board",
           {fixed(m.median, 1), fixed(m.p95, 1), fixed(m.max, 1)});
  printRow("pellora, restored session", {fixed(b.median, 1), fixed(b.p95, 1), fixed(b.max, 1)});
  std::printf("ratio of the medians: %.2f; median of the per-pair ratios: %.2f\n",
              b.median / m.median, summarize(ratios).median);
}

// The board's memory: its own, and its pixmaps in the X server when it is an X11 client.
struct BoardMemory {
  Memory own;
  std::optional<std::uint64_t> pixmapBytes;
};

BoardMemory boardMemory(ProgramProcess& board, const DisplayServer& display) {
  const auto own = memoryOf(board.pid());
  if (!own) fail("cannot read /proc/PID/smaps_rollup");
  return {*own,
          display.xDisplay.empty() ? std::nullopt : xPixmapBytesOf(board.pid(), display.xDisplay)};
}

std::vector<std::string> memoryCells(const BoardMemory& memory) {
  return {
      fixed(memory.own.rssKb / 1024.0, 1), fixed(memory.own.pssKb / 1024.0, 1),
      memory.pixmapBytes ? fixed(static_cast<double>(*memory.pixmapBytes) / 1048576.0, 1) : "-"};
}

// The CPU of a program and of its display server over one fade (350 ms from its start), run
// after run: the medians.
class FadeCpu {
 public:
  void measure(pid_t program, const DisplayServer& display) {
    const auto servers = serverPids(display);
    const auto start = sampleCpu(program, servers);
    waitReal(350ms);
    const auto share = cpuShare(start, sampleCpu(program, servers));
    program_.push_back(share.program);
    server_.push_back(share.server);
    total_.push_back(share.total());
  }
  double total() const { return summarize(total_).median; }
  std::vector<std::string> cells() const {
    return {fixed(summarize(program_).median, 1), fixed(summarize(server_).median, 1),
            fixed(total(), 1)};
  }

 private:
  std::vector<double> program_;
  std::vector<double> server_;
  std::vector<double> total_;
};

// The overlay's fade-and-zoom, from the moment the board publishes the new number: the CPU of
// the board and of the display server, median of `times`, which it gives; and the board's memory
// while the overlay shows and once it has gone.
double overlayFade(ProgramProcess& board, const DisplayServer& display, DevServerProcess& server,
                   int times) {
  const auto before = boardMemory(board, display);
  std::optional<BoardMemory> whileShown;
  FadeCpu cpu;
  for (int i = 0; i < times; ++i) {
    const std::string number = std::to_string(1000 + i);
    postOrThrow(server, "/orders", "{\"number\": " + number + "}");
    const std::size_t seen = board.lines().size();
    postOrThrow(server, "/orders/" + number + "/ready", "{}");
    // The line that says so, among those written since.
    const auto said = [&](const std::string& ending) {
      const auto& lines = board.lines();
      return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end(),
                         [&](const std::string& line) { return line.ends_with(ending); });
    };
    if (!runUntil([&] { return said("overlay=" + number); }, 30s)) {
      fail("the overlay never showed " + number, &board);
    }
    cpu.measure(board.pid(), display);
    if (i == 0) whileShown = boardMemory(board, display);
    if (!runUntil([&] { return said("overlay=none"); }, 30s)) {
      fail("the overlay never went", &board);
    }
    waitReal(1s);  // its fade-out
  }
  const auto after = boardMemory(board, display);
  std::printf("\nOverlay fade-and-zoom, 350 ms from the board's new state, median of %d\n\n",
              times);
  printRow("", {"board %", display.name + " %", "total %"});
  printRow("pellora, 200 numbers beneath", cpu.cells());
  std::printf(
      "\nThe board's memory around the overlay (X pixmaps: its images in the X server)\n\n");
  printRow("", {"RSS MB", "PSS MB", "X pixmaps MB"});
  printRow("before the first overlay", memoryCells(before));
  printRow("while it shows", memoryCells(*whileShown));
  printRow("after the last one went", memoryCells(after));
  return cpu.total();
}

// The yardstick for the overlay's fade: the smallest GTK 3 program fading one cached full-window
// image at the same size and rate, measured as the board is, median of `times`; and the board's
// figure against it. With `beneath`, over a second cached image instead of a plain colour.
void fadeYardstick(const DisplayServer& display, int times, std::optional<double> board,
                   bool beneath) {
  auto launch = yardstickLaunch(PELLORA_MINIMAL_FADE, display);
  if (beneath) launch.arguments.push_back("beneath");
  ProgramProcess yardstick(launch);
  if (!yardstick.waitForLine("first-frame", 30s)) fail("no minimal fade program", &yardstick);
  FadeCpu cpu;
  // Its first fade draws the image: measured from the second on, as the board's overlay has its
  // gradient drawn once its colours are known.
  for (int i = 2; i < times + 2; ++i) {
    if (!yardstick.waitForLine("fade " + std::to_string(i), 10s)) {
      fail("the minimal fade program stopped fading", &yardstick);
    }
    cpu.measure(yardstick.pid(), display);
  }
  printRow(beneath ? "the same over a second cached image"
                   : "yardstick: one cached full-window image faded",
           cpu.cells());
  const double median = cpu.total();
  if (board && median > 0) std::printf("the board against it: %.2fx\n", *board / median);
}

void idle(ProgramProcess& board, const DisplayServer& display, const NotifySocket* systemd,
          int idleSeconds) {
  // Connected, nothing changes. Heart-beats go both ways every 10 s with the development server's
  // settings.
  waitReal(5s);
  const auto pings = [&] { return systemd ? systemd->count("WATCHDOG=1") : 0; };
  const auto pingsBefore = pings();
  std::printf("\nIdle for %d s, connected, 200 numbers shown (heart-beats every 10 s each way)\n\n",
              idleSeconds);
  printCpuOver(watched("pellora", board, display), std::chrono::seconds(idleSeconds));
  if (systemd) {
    std::printf("of the board's wakeups, %ld were the watchdog's pings\n", pings() - pingsBefore);
  }
}

// The board with 200 numbers: its memory, the overlay (whose CPU figure it gives) and sitting
// idle, as `wanted`.
template <typename Wanted>
std::optional<double> shownBoard(const std::string& bundle, const DisplayServer& display,
                                 DevServerProcess& server, const NotifySocket* systemd,
                                 int idleSeconds, const Wanted& wanted) {
  ProgramProcess minimal(minimalLaunch(display));
  if (!minimal.waitForLine("first-frame", 30s)) fail("no minimal program", &minimal);

  ProgramProcess board(boardLaunch(bundle, display));
  showTwoHundredNumbers(server, board);

  if (wanted("memory")) {
    const auto memory = boardMemory(board, display);
    const auto minimalMemory = memoryOf(minimal.pid());
    if (!minimalMemory) fail("cannot read /proc/PID/smaps_rollup");
    std::printf("\nMemory, %s\n\n", display.name.c_str());
    printRow("", {"RSS MB", "PSS MB", "X pixmaps MB"});
    printRow("pellora, 200 numbers shown", memoryCells(memory));
    printRow("minimal GTK 3 program (for scale)",
             memoryCells({*minimalMemory, display.xDisplay.empty()
                                              ? std::nullopt
                                              : xPixmapBytesOf(minimal.pid(), display.xDisplay)}));
  }
  std::optional<double> overlay;
  if (wanted("overlay")) overlay = overlayFade(board, display, server, 10);
  if (wanted("idle")) idle(board, display, systemd, idleSeconds);
  return overlay;
}

// The sign-in screen of a kiosk whose code nobody has approved yet: the board shows the code card
// with its progress indicator and its countdown, and polls the identity provider (every 5 s, the
// server's default) until someone does. `server` must not approve by itself. Then the smallest
// GTK 3 program that animates the same arc, for scale.
void signInWaiting(const std::string& bundle, const DisplayServer& display,
                   DevServerProcess& server, int seconds) {
  pellora::testing::clearStoredSession();
  {
    ProgramProcess board(boardLaunch(bundle, display));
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
    printCpuOver(watched("pellora", board, display), std::chrono::seconds(seconds));
  }

  // For scale, on the same display server once the board has gone: what GTK 3 costs for the arc's
  // frames alone.
  ProgramProcess minimal(minimalSpinnerLaunch(display));
  if (!minimal.waitForLine("first-frame", 30s)) fail("no minimal program", &minimal);
  waitReal(2s);
  std::printf(
      "\nThe smallest GTK 3 program drawing an 18 px arc as the code card does, %d s (for "
      "scale)\n\n",
      seconds);
  printCpuOver(watched("minimal GTK 3 program", minimal, display), std::chrono::seconds(seconds));
}

// The screen benchmark as another client of the same display server, its tables printed as it
// wrote them: under cage, where it cannot be started on its own.
void screenBench(const DisplayServer& display, int messages) {
  ProgramProcess::Launch launch{
      PELLORA_SCREEN_BENCH,
      {std::to_string(messages), "pixel,cpu"},
      {{"NO_AT_BRIDGE", "1"}, {"PELLORA_BENCH_X_PID", std::to_string(display.pid)}}};
  if (const char* scale = g_getenv("PELLORA_BENCH_SCALE")) launch.environment["GDK_SCALE"] = scale;
  launch.environment.insert(display.environment.begin(), display.environment.end());
  ProgramProcess bench(launch);
  const auto status = bench.waitForExit(30min);
  for (const auto& line : bench.lines()) std::printf("%s\n", line.c_str());
  if (status != 0) fail("the screen benchmark failed", &bench);
}

}  // namespace
}  // namespace pellora::bench

int main(int argc, char** argv) {
  using namespace pellora::bench;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // --cage, or --cage=WxH for an output of that size.
  const auto cage = std::find_if(arguments.begin(), arguments.end(), [](const std::string& word) {
    return word == "--cage" || word.starts_with("--cage=");
  });
  const bool underCage = cage != arguments.end();
  std::optional<ScreenSize> cageSize;
  if (underCage) {
    if (cage->size() > 7) {
      ScreenSize size;
      if (std::sscanf(cage->c_str() + 7, "%dx%d", &size.width, &size.height) != 2 ||
          size.width <= 0 || size.height <= 0) {
        std::fprintf(stderr, "--cage=WxH: not a size: %s\n", cage->c_str() + 7);
        return 2;
      }
      cageSize = size;
    }
    arguments.erase(cage);
  }
  const auto x11 = std::find(arguments.begin(), arguments.end(), "--x11");
  const bool throughXwayland = x11 != arguments.end();
  if (throughXwayland) arguments.erase(x11);
  if (arguments.size() < 2) {
    std::fprintf(stderr,
                 "usage: %s BUNDLE PORT [RUNS] [IDLE-SECONDS] [PARTS] [--cage[=WxH] [--x11]]\n",
                 argv[0]);
    return 2;
  }
  if (!pellora::testing::inThrowawayKeyring()) {
    std::fprintf(stderr,
                 "run inside scripts/with-keyring: this writes the board's keyring entries\n");
    return 2;
  }
  const std::string bundle = arguments[0];
  const auto port = static_cast<std::uint16_t>(std::atoi(arguments[1].c_str()));
  const int runs = arguments.size() > 2 ? std::atoi(arguments[2].c_str()) : 15;
  const int idleSeconds = arguments.size() > 3 ? std::atoi(arguments[3].c_str()) : 60;
  const std::string parts =
      arguments.size() > 4 ? arguments[4] : "start,memory,overlay,idle,signin";
  const auto wanted = [&](const char* part) { return parts.find(part) != std::string::npos; };

  std::optional<Cage> compositor;
  std::optional<NotifySocket> systemd;
  if (underCage) {
    compositor.emplace(cageSize);
    systemd.emplace();
    if (!systemd->bound()) fail("cannot listen for the board's notifications");
  }
  const DisplayServer display =
      underCage ? compositor->displayServer(*systemd, throughXwayland) : xServer();
  if (display.pid <= 0) {
    std::fprintf(stderr, "PELLORA_BENCH_X_PID unset: the X server is not counted\n");
  }

  if (wanted("start") || wanted("memory") || wanted("overlay") || wanted("idle")) {
    DevServerProcess server(
        PELLORA_DEVSERVER, port,
        {"--auto-approve", "--poll-interval", "1", "--token-lifetime", "86400"});
    if (!server.waitUntilListening(20s)) fail("no development server", &server.process());

    // Sign in once (approved at once by the server); every later start restores that session.
    pellora::testing::clearStoredSession();
    {
      ProgramProcess board(boardLaunch(bundle, display));
      if (!board.waitForLine("route: /home", 30s)) fail("the board did not sign in", &board);
      if (!runUntil(pellora::testing::hasStoredEntries, 10s)) fail("no stored session", &board);
      waitReal(1s);
    }
    if (wanted("start")) startUp(bundle, display, runs);
    if (wanted("memory") || wanted("overlay") || wanted("idle")) {
      const auto overlay =
          shownBoard(bundle, display, server, systemd ? &*systemd : nullptr, idleSeconds, wanted);
      // Alone on the screen, as the board was.
      if (wanted("overlay")) {
        fadeYardstick(display, 10, overlay, false);
        fadeYardstick(display, 10, overlay, true);
      }
    }
  }
  if (wanted("signin")) {
    // A server of the same address that waits for a person to approve.
    DevServerProcess server(PELLORA_DEVSERVER, port, {});
    if (!server.waitUntilListening(20s)) fail("no development server", &server.process());
    signInWaiting(bundle, display, server, idleSeconds);
  }
  if (wanted("screen")) {
    const char* messages = g_getenv("PELLORA_BENCH_MESSAGES");
    screenBench(display, messages ? std::atoi(messages) : 300);
  }
  pellora::testing::clearStoredSession();
  return 0;
}
