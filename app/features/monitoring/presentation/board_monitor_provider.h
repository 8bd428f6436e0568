#pragma once

#include "features/monitoring/data/metrics_file.h"
#include "features/monitoring/presentation/board_monitor.h"
#include "providers/provider.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora {

// How the board reports to its operators; main() overrides it with what the command line asks.
struct MonitoringSettings {
  // --metrics-file PATH; none: no metrics.
  std::optional<std::filesystem::path> metricsFile;
  BoardMonitor::StatusSink status = BoardMonitor::notifySystemd;
  MetricsFile::ErrorLine metricsError = MetricsFile::printToStandardError;

  // From the program's arguments: "--metrics-file PATH" or "--metrics-file=PATH" (the last one
  // counts). An option without a path is reported through `error` and ignored; `error` is the
  // settings' `metricsError` from then on.
  static MonitoringSettings fromArguments(
      const std::vector<std::string>& arguments,
      MetricsFile::ErrorLine error = MetricsFile::printToStandardError);
};

inline const providers::Provider<MonitoringSettings> monitoringSettingsProvider{
    "monitoringSettingsProvider", providers::Lifetime::keepAlive,
    [](providers::Ref&) { return std::make_shared<MonitoringSettings>(); }};

// Kept for the life of the graph, from the start on: read it before the sign-in state is first
// read, so it hears of an ended session before the sign-in state changes for it.
std::shared_ptr<BoardMonitor> buildBoardMonitor(providers::Ref& ref);
inline const providers::Provider<BoardMonitor> boardMonitorProvider{
    "boardMonitorProvider", providers::Lifetime::keepAlive, buildBoardMonitor};

}  // namespace pellora
