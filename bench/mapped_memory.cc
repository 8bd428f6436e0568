/*
 * Reads a process's smaps into sizes per mapping name and prints two such readings as one table.
 * Parsing keeps full paths; they are shortened only for the table, where the short name is also
 * the key that pairs one program's mapping with the other's. The table compares resident sizes
 * alone, though the proportional ones are gathered too.
 */
#include "mapped_memory.h"

#include "bench_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace pellora::bench {

std::optional<MappedMemory> mappedMemoryOf(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  if (!smaps) return std::nullopt;
  MappedMemory memory;
  std::string current;
  std::string line;
  while (std::getline(smaps, line)) {
    // A mapping's header: "start-end perms offset dev inode [name]"; its fields: "Name: N kB".
    const auto colon = line.find(':');
    // In "Rss: 12 kB" the colon comes before any space or dash. In a header such as "7f00-7f10
    // r-xp 0 08:01 5 /lib/a.so" the first colon is the device's, after both.
    const bool field =
        colon != std::string::npos && colon < line.find(' ') && line.find('-') > colon;
    if (!field) {
      std::istringstream header(line);
      std::string range, perms, offset, device, inode;
      header >> range >> perms >> offset >> device >> inode;
      std::string name;
      // Takes the rest of the line, so a path with spaces stays whole; with nothing left, the name
      // stays empty.
      std::getline(header >> std::ws, name);
      current = name.empty() ? "[anonymous]" : name;
      // Creates the entry at zero if it is new. A file mapped in several pieces keeps one entry,
      // to which each piece's sizes are added.
      memory[current];
      continue;
    }
    const std::string key = line.substr(0, colon);
    if (key != "Rss" && key != "Pss") continue;
    const std::uint64_t kb = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
    (key == "Rss" ? memory[current].rssKb : memory[current].pssKb) += kb;
  }
  return memory;
}

std::string shortName(const std::string& mapping) {
  if (mapping.empty() || mapping.front() != '/') return mapping;
  const auto last = mapping.rfind('/');
  const std::string file = mapping.substr(last + 1);
  // "/usr/lib/libz.so.1" gives "libz.so.1", and "/usr/share/icons/hicolor/icon-theme.cache" gives
  // "hicolor/icon-theme.cache". The check for 0 also keeps last - 1 below from wrapping round.
  if (file.find(".so") != std::string::npos || last == 0) return file;
  const auto before = mapping.rfind('/', last - 1);
  return mapping.substr(before + 1);
}

void printMappedMemory(const std::string& programName, const MappedMemory& program,
                       const std::string& yardstickName, const MappedMemory& yardstick,
                       std::uint64_t thresholdKb) {
  struct Row {
    std::string name;
    std::int64_t programKb = 0;
    std::int64_t yardstickKb = 0;
    std::int64_t difference() const { return programKb - yardstickKb; }
  };
  // Paths that shorten to the same name are added up in one row.
  std::map<std::string, Row> byName;
  for (const auto& [mapping, size] : program) {
    Row& row = byName[shortName(mapping)];
    row.programKb += static_cast<std::int64_t>(size.rssKb);
  }
  for (const auto& [mapping, size] : yardstick) {
    Row& row = byName[shortName(mapping)];
    row.yardstickKb += static_cast<std::int64_t>(size.rssKb);
  }
  std::vector<Row> rows;
  Row rest{"(the rest)"};
  Row total{"total"};
  int restCount = 0;
  for (auto& [name, row] : byName) {
    row.name = name;
    total.programKb += row.programKb;
    total.yardstickKb += row.yardstickKb;
    // Differences count in either direction: with a threshold of 128, 150 against 300 kB gets its
    // own row, while 200 against 300 goes into the rest.
    if (static_cast<std::uint64_t>(std::abs(row.difference())) >= thresholdKb) {
      rows.push_back(row);
    } else if (row.programKb || row.yardstickKb) {
      rest.programKb += row.programKb;
      rest.yardstickKb += row.yardstickKb;
      ++restCount;
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.difference() > b.difference(); });
  rest.name = "(" + std::to_string(restCount) + " more, each under " + std::to_string(thresholdKb) +
              " kB apart)";
  // Both summary rows follow the sort so that they stay at the bottom, the total covering the rest
  // as well.
  rows.push_back(rest);
  rows.push_back(total);
  const auto mb = [](std::int64_t kb) { return fixed(static_cast<double>(kb) / 1024.0, 2); };
  printRow("RSS by mapping", {programName + " MB", yardstickName + " MB", "difference MB"});
  for (const auto& row : rows) {
    printRow(row.name, {mb(row.programKb), mb(row.yardstickKb), mb(row.difference())});
  }
}

}  // namespace pellora::bench
