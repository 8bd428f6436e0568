/*
 * Reads the metrics option from the command line and builds a BoardMonitor connected to its
 * sources. It subscribes to the session's end, the sign-in state and the feed's connection, in
 * that order, then passes in the present connection state. The callbacks hold the monitor weakly,
 * because it owns two of the subscriptions itself and a strong reference there would keep it alive
 * for good.
 */
#include "features/monitoring/presentation/board_monitor_provider.h"

#include "core/monitoring/board_vitals_provider.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/queue_display/data/queue_display_remote_data_source_provider.h"

#include <string_view>
#include <utility>

namespace pellora {

MonitoringSettings MonitoringSettings::fromArguments(const std::vector<std::string>& arguments,
                                                     MetricsFile::ErrorLine error) {
  constexpr std::string_view option = "--metrics-file";
  MonitoringSettings settings;
  settings.metricsError = std::move(error);
  bool missingPath = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> path;
    if (argument == option) {
      // The next argument is taken as the path whatever it looks like, and skipped by the loop.
      // When the option comes last, `path` stays empty.
      if (i + 1 < arguments.size()) path = arguments[++i];
    } else if (argument.starts_with(std::string(option) + "=")) {
      path = argument.substr(option.size() + 1);
    } else {
      continue;
    }
    // Overwritten at each occurrence, so a later option undoes an earlier one: "--metrics-file=a
    // --metrics-file=" ends with no file and one report.
    missingPath = !path || path->empty();
    if (missingPath) {
      settings.metricsFile.reset();
    } else {
      settings.metricsFile = std::filesystem::path(*path);
    }
  }
  if (missingPath) {
    // Goes through the settings, since `error` was moved from above.
    settings.metricsError("[Metrics] --metrics-file needs a path; going on without metrics");
  }
  return settings;
}

std::shared_ptr<BoardMonitor> buildBoardMonitor(providers::Ref& ref) {
  const auto settings = ref.read(monitoringSettingsProvider);
  std::unique_ptr<MetricsFile> metricsFile;
  // Without a path the pointer stays null, and the monitor then skips the metrics text.
  if (settings->metricsFile) {
    metricsFile = std::make_unique<MetricsFile>(*settings->metricsFile, settings->metricsError);
  }
  const auto monitor = std::make_shared<BoardMonitor>(ref.read(boardVitalsProvider),
                                                      std::move(metricsFile), settings->status);
  const std::weak_ptr<BoardMonitor> weak = monitor;
  // First: the sign-in state changes while the session's end is told, and the reason must be
  // known by then.
  monitor->hold(ref.read(authRepositoryProvider)->sessionEnded().listen([weak](Unit) {
    if (const auto self = weak.lock()) self->sessionEnded();
  }));
  ref.listen(authProvider,
             [weak](const AuthState&, const AuthState& next) {
               if (const auto self = weak.lock()) self->followAuth(next);
             },
             {.fireImmediately = true});
  const auto channel = ref.read(queueDisplayRemoteDataSourceProvider);
  monitor->hold(channel->watchConnection().listen([weak](const QueueConnectionState& next) {
    if (const auto self = weak.lock()) self->followFeed(next);
  }));
  // Passed in directly, so the monitor knows the present feed state without waiting for a change.
  monitor->followFeed(channel->connectionState());
  return monitor;
}

}  // namespace pellora
