#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellora::bench {

// Time that the live threads of process `pid` have spent on a CPU so far, in nanoseconds (from
// the scheduler's own accounting, far finer than the tick counts of /proc/PID/stat). Threads
// that ended take their time with them: for short windows of a process whose threads stay.
std::optional<std::uint64_t> cpuNanoseconds(pid_t pid);
// User and system time of the whole process, ended threads included, in clock ticks turned into
// nanoseconds (/proc/PID/stat): for long windows.
std::optional<std::uint64_t> processCpuNanoseconds(pid_t pid);

// Context switches of each thread of process `pid` so far, voluntary and not: each voluntary
// one is a thread going to sleep, so each wakeup shows up here.
struct ContextSwitches {
  std::uint64_t voluntary = 0;
  std::uint64_t involuntary = 0;
};
using ThreadSwitches = std::map<pid_t, ContextSwitches>;
std::optional<ThreadSwitches> contextSwitches(pid_t pid);
// The switches between two readings; threads that ended meanwhile count with what they did
// before they ended unseen (nothing), new ones with all of theirs.
ContextSwitches switchesBetween(const ThreadSwitches& before, const ThreadSwitches& after);

// Resident and proportional set size in kilobytes (/proc/PID/smaps_rollup).
struct Memory {
  std::uint64_t rssKb = 0;
  std::uint64_t pssKb = 0;
};
std::optional<Memory> memoryOf(pid_t pid);

// The on-CPU time of a program and of the display server that shows it (0 for a pid of 0), at
// one moment, for the cost of an animation: both draw it.
struct CpuSample {
  std::chrono::steady_clock::time_point wall;
  std::uint64_t program = 0;
  std::uint64_t server = 0;
};
CpuSample sampleCpu(pid_t program, pid_t server);
// The same with a display server of several processes (cage and its Xwayland), added up.
CpuSample sampleCpu(pid_t program, const std::vector<pid_t>& servers);

// The processes named `name` (/proc/PID/comm) that have `argument` among their arguments: an
// Xwayland by its display, which is no child of the compositor that started it.
std::vector<pid_t> processesWithArgument(const std::string& name, const std::string& argument);
// Percent of one core between two samples.
struct CpuShare {
  double program = 0;
  double server = 0;
  double total() const { return program + server; }
};
CpuShare cpuShare(const CpuSample& from, const CpuSample& to);

}  // namespace pellora::bench
