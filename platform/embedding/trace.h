#pragma once

#include <glib.h>

#include <cstdio>
#include <string_view>

namespace pellora::embedding {

// Start-up milestones for the end-to-end tests, on stdout, only when PELLORA_TRACE=1. A line
// never carries anything secret: only milestones, locations and the command line.
inline bool traceEnabled() {
  static const bool enabled = [] {
    const char* value = g_getenv("PELLORA_TRACE");
    return value && std::string_view(value) == "1";
  }();
  return enabled;
}

inline void trace(std::string_view line) {
  if (!traceEnabled()) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // The tests read the lines while the program runs.
  std::fflush(stdout);
}

}  // namespace pellora::embedding
