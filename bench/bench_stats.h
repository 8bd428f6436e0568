#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace pellora::bench {

// Median, 95th percentile and maximum of a series of samples.
struct Summary {
  double median = 0;
  double p95 = 0;
  double max = 0;
  std::size_t count = 0;
};

inline Summary summarize(std::vector<double> samples) {
  Summary summary;
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
  };
  summary.median = samples.size() % 2 == 1
                       ? samples[samples.size() / 2]
                       : (samples[samples.size() / 2 - 1] + samples[samples.size() / 2]) / 2;
  summary.p95 = at(0.95);
  summary.max = samples.back();
  summary.count = samples.size();
  return summary;
}

// One row of a printed table: a name and its cells, in fixed columns.
inline void printRow(const std::string& name, const std::vector<std::string>& cells) {
  std::printf("| %-44s |", name.c_str());
  for (const auto& cell : cells) std::printf(" %14s |", cell.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

inline std::string fixed(double value, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace pellora::bench
