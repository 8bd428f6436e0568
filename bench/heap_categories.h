#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pellora::bench {

// The heap of a process that heaptrack recorded until it was killed, by who allocated what was
// still held: each allocation goes to the innermost named function of its stack that belongs to
// a known library or cache (cairo's glyph caches, GTK's style machinery, fontconfig, ...).
// Bytes by category; nothing when heaptrack_print cannot read the file.
using HeapCategories = std::map<std::string, std::uint64_t>;
std::optional<HeapCategories> heapCategoriesOf(const std::string& heaptrackFile);

void printHeapCategories(const std::string& programName, const HeapCategories& program,
                         const std::string& yardstickName, const HeapCategories& yardstick);

}  // namespace pellora::bench
