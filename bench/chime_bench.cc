// What loading the event sounds' library at the first chime costs that chime: the time from the
// board's play to the sound on a PulseAudio null sink for the first chime of a process whose
// sound module is not loaded yet ("at the first chime", as the board does now), against the first
// chime of one that loaded it and connected ahead ("prepared", as the board did at start before
// the library became a module); and the load of the module alone. Each sample is a process of
// its own with a PulseAudio of its own (a module, once loaded, stays), the kinds alternating; the
// libraries are in the page cache after the first run, as on a board that has run before.
//
//   pellora_bench_chime [RUNS]
#include "bench_stats.h"
#include "sound/canberra_module.h"
#include "sound/desktop_event_sound.h"
#include "sound/loadable_module.h"
#include "sound_server.h"
#include "virtual_clock.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellora::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kModule[] = PELLORA_MODULE_DIR "/libpellora_canberra.so";
constexpr char kChime[] = PELLORA_CHIME_FILE;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One sample in this process: milliseconds, or a negative number when it failed.
double sample(const std::string& kind) {
  if (kind == "load") {
    const auto start = Clock::now();
    const auto entry =
        sound::loadModule(kModule, sound::kCanberraModuleEntry, sound::kCanberraModuleVersion);
    return entry.table ? millisecondsBetween(start, Clock::now()) : -1;
  }
  testing::SoundServer server;
  if (!server.running()) return -1;
  testing::MonitorRecorder recorder(server);
  if (!testing::runUntil([&] { return recorder.recording(); }, 5s)) return -1;
  int problems = 0;
  sound::DesktopEventSound sound({"Pellora bench",
                                  "app.pellora.Bench",
                                  5000ms,
                                  [&](const std::string&) { ++problems; },
                                  {},
                                  kModule});
  if (kind == "prepared") {
    sound.prepare();
    // Loaded and connected once its worker is idle again (its answer timer ends).
    testing::waitRealTime(1s);
  }
  const auto start = Clock::now();
  sound.play("pellora-bench", kChime);
  if (!testing::runUntil([&] { return recorder.firstSoundAfter(start).has_value(); }, 5s)) {
    return -1;
  }
  return problems ? -1 : millisecondsBetween(start, *recorder.firstSoundAfter(start));
}

}  // namespace
}  // namespace pellora::bench

int main(int argc, char** argv) {
  using namespace pellora::bench;
  if (argc == 3 && std::string(argv[1]) == "--sample") {
    std::printf("%.3f\n", sample(argv[2]));
    return 0;
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  const std::vector<std::string> kinds{"first", "prepared", "load"};
  std::map<std::string, std::vector<double>> samples;
  for (int i = 0; i < runs; ++i) {
    for (const auto& kind : kinds) {
      gchar* out = nullptr;
      gint status = 0;
      const gchar* command[] = {argv[0], "--sample", kind.c_str(), nullptr};
      if (!g_spawn_sync(nullptr, const_cast<gchar**>(command), nullptr, G_SPAWN_DEFAULT, nullptr,
                        nullptr, &out, nullptr, &status, nullptr) ||
          !g_spawn_check_wait_status(status, nullptr)) {
        std::fprintf(stderr, "a %s sample failed\n", kind.c_str());
        return 1;
      }
      const double value = std::strtod(out, nullptr);
      g_free(out);
      if (value < 0) {
        std::fprintf(stderr, "a %s sample failed (no sound server, or no sound)\n", kind.c_str());
        return 1;
      }
      samples[kind].push_back(value);
    }
  }
  std::printf("\nThe first chime of a process, %d runs each, alternating\n\n", runs);
  printRow("", {"median ms", "p95 ms", "max ms"});
  const std::map<std::string, std::string> names{
      {"first", "play to sound, module loaded at this play"},
      {"prepared", "play to sound, loaded and connected ahead"},
      {"load", "loading the module alone"}};
  for (const auto& kind : kinds) {
    const auto s = summarize(samples[kind]);
    printRow(names.at(kind), {fixed(s.median, 1), fixed(s.p95, 1), fixed(s.max, 1)});
  }
  std::vector<double> delays;
  for (int i = 0; i < runs; ++i) delays.push_back(samples["first"][i] - samples["prepared"][i]);
  const auto d = summarize(delays);
  std::printf("the first chime's delay from the load (per pair): median %.1f ms, p95 %.1f ms\n",
              d.median, d.p95);
  return 0;
}
