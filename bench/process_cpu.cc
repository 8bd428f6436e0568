/*
 * Reads CPU time, context switches and memory of running processes from /proc, for callers that
 * take a reading, wait, take another and subtract. The counters are running totals, so one reading
 * alone says little; cpuShare and switchesBetween turn a pair into a figure for the time between.
 * A process or thread that cannot be read gives no value, or counts as zero in a CpuSample.
 * Nothing is kept between calls.
 */
#include "process_cpu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace pellora::bench {

namespace {

std::filesystem::path tasksOf(pid_t pid) {
  return std::filesystem::path("/proc") / std::to_string(pid) / "task";
}

// The number after `key` in a "Key:   value" file, summed over the lines that have it.
std::optional<std::uint64_t> field(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    // The key must open the line: "voluntary_ctxt_switches:" also occurs inside
    // "nonvoluntary_ctxt_switches:", which a plain search would take for it.
    if (line.rfind(key, 0) == 0) {
      std::istringstream rest(line.substr(key.size()));
      std::uint64_t value = 0;
      if (rest >> value) return value;
    }
  }
  return std::nullopt;
}

}  // namespace

// Adds up the first number of each live thread's schedstat, its nanoseconds on a CPU. This is
// finer than clock ticks, which matters over a few hundred milliseconds, but a thread that has
// ended no longer counts.
std::optional<std::uint64_t> cpuNanoseconds(pid_t pid) {
  std::error_code error;
  std::uint64_t total = 0;
  bool any = false;
  // With the error code, a process that is gone gives an empty loop instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator(tasksOf(pid), error)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t onCpu = 0;
    if (in >> onCpu) {
      total += onCpu;
      any = true;
    }
  }
  // Tells "nothing could be read" from a true total of zero.
  if (!any) return std::nullopt;
  return total;
}

// Unlike cpuNanoseconds, this keeps the time of threads that have ended, but moves in whole clock
// ticks.
std::optional<std::uint64_t> processCpuNanoseconds(pid_t pid) {
  std::ifstream in(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks and parentheses: fields are counted after its last ')'.
  const auto end = text.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  // State is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stoull(field);
    if (number == 15) stime = std::stoull(field);
  }
  // At 100 ticks a second one tick is 10,000,000 ns, so utime 3 and stime 2 give 50 ms.
  return (utime + stime) * (1'000'000'000ull / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK)));
}

std::optional<ThreadSwitches> contextSwitches(pid_t pid) {
  std::error_code error;
  ThreadSwitches switches;
  for (const auto& task : std::filesystem::directory_iterator(tasksOf(pid), error)) {
    const auto voluntary = field(task.path() / "status", "voluntary_ctxt_switches:");
    const auto involuntary = field(task.path() / "status", "nonvoluntary_ctxt_switches:");
    // A thread that ends while it is being read is left out.
    if (voluntary && involuntary) {
      switches[static_cast<pid_t>(std::stol(task.path().filename().string()))] = {*voluntary,
                                                                                  *involuntary};
    }
  }
  if (switches.empty()) return std::nullopt;
  return switches;
}

// Matched by thread: one that is new in `after` counts from zero, one that is gone from it adds
// nothing. Voluntary 10 then 14 for one thread, and 3 for a new one, give 7.
ContextSwitches switchesBetween(const ThreadSwitches& before, const ThreadSwitches& after) {
  ContextSwitches total;
  for (const auto& [thread, now] : after) {
    const auto earlier = before.find(thread);
    const ContextSwitches then = earlier == before.end() ? ContextSwitches{} : earlier->second;
    total.voluntary += now.voluntary - then.voluntary;
    total.involuntary += now.involuntary - then.involuntary;
  }
  return total;
}

std::optional<Memory> memoryOf(pid_t pid) {
  const auto rollup = std::filesystem::path("/proc") / std::to_string(pid) / "smaps_rollup";
  const auto rss = field(rollup, "Rss:");
  const auto pss = field(rollup, "Pss:");
  if (!rss || !pss) return std::nullopt;
  return Memory{*rss, *pss};
}

CpuSample sampleCpu(pid_t program, pid_t server) {
  return {std::chrono::steady_clock::now(), cpuNanoseconds(program).value_or(0),
          server > 0 ? cpuNanoseconds(server).value_or(0) : 0};
}

// The clock is read before the counters in both samples, so the delay of reading largely cancels
// out.
CpuSample sampleCpu(pid_t program, const std::vector<pid_t>& servers) {
  CpuSample sample{std::chrono::steady_clock::now(), cpuNanoseconds(program).value_or(0), 0};
  for (const pid_t server : servers) sample.server += cpuNanoseconds(server).value_or(0);
  return sample;
}

std::vector<pid_t> processesWithArgument(const std::string& name, const std::string& argument) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    // /proc also holds entries that are not processes; only names made of digits pass, which
    // std::stoi below relies on.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    // The kernel cuts comm to 15 characters, so a longer `name` matches nothing.
    if (!std::getline(comm, command) || command != name) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    for (std::string word; std::getline(cmdline, word, '\0');) {
      // Whole arguments are compared, so ":1" does not match ":10".
      if (word == argument) {
        found.push_back(static_cast<pid_t>(std::stoi(pid)));
        break;
      }
    }
  }
  return found;
}

// Percent of one core: 175 ms of CPU over 350 ms is 50, and several busy threads can exceed 100.
// `from` must be the earlier sample.
CpuShare cpuShare(const CpuSample& from, const CpuSample& to) {
  const double wall = std::chrono::duration<double, std::nano>(to.wall - from.wall).count();
  return {static_cast<double>(to.program - from.program) / wall * 100.0,
          static_cast<double>(to.server - from.server) / wall * 100.0};
}

}  // namespace pellora::bench
