#pragma once

#include "async/clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pellora {

// Keeps one file of metrics up to date for node_exporter's textfile collector. Each write goes to
// a temporary file in the same folder (a name the collector skips: it reads only *.prom), which
// is then renamed over the file, so a scrape never sees half of one. The file is readable by
// everyone: the collector runs as a user of its own.
//
// Writes follow changes only, at most one per `shortestGap`: a change within the gap is written
// when the gap is over (only the latest text). No timer runs while nothing waits to be written.
// The first write that fails (a missing folder, no permission, a full disk) says so in one line
// and ends the writing for the run: the board goes on without metrics.
class MetricsFile {
 public:
  using ErrorLine = std::function<void(const std::string& line)>;
  static constexpr std::chrono::seconds shortestGap{10};

  // Writes the line to standard error.
  static void printToStandardError(const std::string& line);

  explicit MetricsFile(std::filesystem::path path, ErrorLine error = printToStandardError);
  MetricsFile(const MetricsFile&) = delete;
  MetricsFile& operator=(const MetricsFile&) = delete;

  // The text the file is to hold from now on.
  void update(std::string text);
  bool failed() const { return failed_; }

 private:
  void _writePending();

  std::filesystem::path path_;
  ErrorLine error_;
  std::optional<std::string> pending_;
  std::optional<async::Duration> lastWrite_;
  async::Timer gapTimer_;
  bool failed_ = false;
};

}  // namespace pellora
