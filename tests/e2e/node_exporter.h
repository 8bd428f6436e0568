#pragma once

#include "program_process.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellora::testing {

// Debian's prometheus-node-exporter as a child process, listening on a free port of 127.0.0.1
// with only its textfile collector, pointed at `textfileFolder`: what a fleet's monitoring reads
// of a board's metrics file.
class NodeExporter {
 public:
  static constexpr const char* executable = "/usr/bin/prometheus-node-exporter";
  static bool installed();

  explicit NodeExporter(const std::string& textfileFolder);

  // Whether it answers on /metrics within the limit.
  bool waitUntilServing(std::chrono::milliseconds limit);
  // GET /metrics as a Prometheus server scrapes it; none when it does not answer.
  std::optional<std::string> scrape();
  // The samples of a scrape by name with their labels ("pellora_feed_live",
  // "pellora_info{version=\"1.0.0\"}"), for the names that start with `prefix`.
  static std::map<std::string, double> samples(const std::string& text,
                                               const std::string& prefix = "pellora_");

  ProgramProcess& process() { return *process_; }

 private:
  std::uint16_t port_ = 0;
  std::unique_ptr<ProgramProcess> process_;
};

}  // namespace pellora::testing
