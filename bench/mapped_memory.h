#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pellora::bench {

// Resident and proportional memory of a process, by what its mappings hold
// (/proc/PID/smaps): a file by its name, or "[heap]", "[stack]", "[anonymous]" (malloc's other
// arenas, thread stacks, libraries' zeroed data) and the kernel's own such names.
struct MappedSize {
  std::uint64_t rssKb = 0;
  std::uint64_t pssKb = 0;
};
using MappedMemory = std::map<std::string, MappedSize>;
std::optional<MappedMemory> mappedMemoryOf(pid_t pid);

// The shortest name that tells a mapping's file apart in a table: the file's own name for
// libraries, the last two parts of the path for caches and data.
std::string shortName(const std::string& mapping);

// Prints the table of `program` against `yardstick`, one row per mapping whose resident size
// differs by at least `thresholdKb`, largest difference first; the rest in one row.
void printMappedMemory(const std::string& programName, const MappedMemory& program,
                       const std::string& yardstickName, const MappedMemory& yardstick,
                       std::uint64_t thresholdKb);

}  // namespace pellora::bench
