#pragma once

#include "async/clock.h"
#include "async/stream.h"
#include "core/monitoring/board_vitals.h"
#include "features/auth/presentation/auth_state.h"
#include "features/monitoring/data/metrics_file.h"
#include "features/monitoring/presentation/status_line.h"
#include "features/queue_display/domain/queue_connection_state.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora {

// Tells the fleet's operators how the board is doing: one status line to a supervising systemd
// (STATUS=) whenever what the board shows changes, and, when asked for, the metrics file for
// node_exporter. Follows the sign-in state, the feed and the vitals; sends a line only when it
// differs from the last one. Nothing it sends holds a token or a code.
class BoardMonitor {
 public:
  // Receives each new status line, without "STATUS=".
  using StatusSink = std::function<void(const std::string& line)>;
  // Sends "STATUS=" and the line to systemd (nothing outside systemd).
  static void notifySystemd(const std::string& line);

  BoardMonitor(std::shared_ptr<BoardVitals> vitals, std::unique_ptr<MetricsFile> metricsFile,
               StatusSink status = notifySystemd);
  BoardMonitor(const BoardMonitor&) = delete;
  BoardMonitor& operator=(const BoardMonitor&) = delete;

  void followAuth(const AuthState& state);
  void followFeed(const QueueConnectionState& state);
  // The identity provider ended the stored session; comes before the sign-in state says so.
  void sessionEnded();

  const std::string& statusLine() const { return line_; }
  // Keeps a subscription to what it follows for as long as it lives.
  void hold(async::StreamSubscription subscription) {
    subscriptions_.push_back(std::move(subscription));
  }

 private:
  void _followVitals(const BoardVitals::Values& values);
  void _sendStatus();

  std::shared_ptr<BoardVitals> vitals_;
  std::unique_ptr<MetricsFile> metricsFile_;
  StatusSink status_;
  async::StreamSubscription vitalsSubscription_;
  std::vector<async::StreamSubscription> subscriptions_;
  BoardStatus board_;
  QueueConnectionState feed_;
  bool sessionEnded_ = false;
  // Runs only while the feed is down and its notice not yet shown.
  async::Timer noticeTimer_;
  std::string line_;
};

}  // namespace pellora
