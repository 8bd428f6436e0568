/*
 * Folds the sign-in state, the feed's connection state and the vitals into one BoardStatus and
 * derives the status line from it. The follow methods update their share of `board_` and then call
 * _sendStatus, which drops a line equal to the last. followAuth and followFeed also write to the
 * vitals that _followVitals listens to, which is the path to the metrics file.
 */
#include "features/monitoring/presentation/board_monitor.h"

#include "features/monitoring/board_version.h"
#include "features/monitoring/domain/metrics_text.h"
#include "features/queue_display/presentation/queue_display_screen.h"
#include "service/service_manager.h"

#include <utility>

namespace pellora {

void BoardMonitor::notifySystemd(const std::string& line) {
  service::notifyServiceManager("STATUS=" + line);
}

BoardMonitor::BoardMonitor(std::shared_ptr<BoardVitals> vitals,
                           std::unique_ptr<MetricsFile> metricsFile, StatusSink status)
    : vitals_(std::move(vitals)), metricsFile_(std::move(metricsFile)), status_(std::move(status)) {
  // BoardStatus defaults this to false; set here, it makes the first loading state read as
  // restoring the session.
  board_.starting = true;
  // The subscription ends with this object, so `this` is alive whenever it is called.
  vitalsSubscription_ = vitals_->changes().listen(
      [this](const BoardVitals::Values& values) { _followVitals(values); });
  _followVitals(vitals_->values());
  // _followVitals sends nothing while there is no last update, so the first line is sent here; a
  // repeat is dropped.
  _sendStatus();
}

void BoardMonitor::followAuth(const AuthState& state) {
  // Must be read before `board_.auth` is overwritten below.
  const bool wasSignedIn = board_.auth.is<AuthAuthenticated>();
  if (!state.is<AuthInitial>() && !state.is<AuthLoading>()) board_.starting = false;
  if (state.is<AuthAuthenticated>()) sessionEnded_ = false;
  // The reason is chosen only on entering the signed-out state, so a repeated state keeps it. An
  // ended session takes precedence over having been signed in.
  if (state.is<AuthUnauthenticated>() && !board_.auth.is<AuthUnauthenticated>()) {
    board_.signOutReason = sessionEnded_ ? SignOutReason::endedByIdentityProvider
                           : wasSignedIn ? SignOutReason::signedOutOnBoard
                                         : SignOutReason::noStoredSession;
  }
  board_.auth = state;
  vitals_->setSignedIn(state.is<AuthAuthenticated>());
  _sendStatus();
}

// Works in either order: an already signed-out board gets its reason corrected at once, otherwise
// the flag waits for followAuth.
void BoardMonitor::sessionEnded() {
  sessionEnded_ = true;
  if (board_.auth.is<AuthUnauthenticated>()) {
    board_.signOutReason = SignOutReason::endedByIdentityProvider;
    _sendStatus();
  }
}

void BoardMonitor::followFeed(const QueueConnectionState& state) {
  feed_ = state;
  // Cancelled first, so a timer from an earlier outage cannot fire once the state has changed.
  noticeTimer_.cancel();
  vitals_->setFeedLive(state.isLive());
  using Feed = BoardStatus::Feed;
  board_.lostSince.reset();
  if (state.isLive()) {
    board_.feed = Feed::live;
  } else if (state == QueueConnectionState()) {
    // Not watched yet: the board is about to connect.
    board_.feed = Feed::connecting;
  } else {
    // As the board's connection notice: only once the feed has been down for a while.
    const auto delay = QueueDisplayScreen::connectionNoticeDelay;
    const async::Duration down = async::clock().elapsed() - state.since();
    // With a delay of 10 s and a feed down for 4 s, the timer below runs 6 s and calls this method
    // again with the same state, which then counts as lost.
    if (down >= delay) {
      board_.feed = Feed::lost;
      board_.lostSince = state.lastLive() ? *state.lastLive() : async::clock().now() - down;
    } else {
      board_.feed = state.lastLive() ? Feed::live : Feed::connecting;
      noticeTimer_ = async::Timer::after(delay - down, [this] { followFeed(feed_); });
    }
  }
  _sendStatus();
}

void BoardMonitor::_followVitals(const BoardVitals::Values& values) {
  if (metricsFile_) metricsFile_->update(metricsText(values, boardVersion));
  if (board_.lastUpdate == values.lastUpdate) return;
  board_.lastUpdate = values.lastUpdate;
  _sendStatus();
}

void BoardMonitor::_sendStatus() {
  std::string line = pellora::statusLine(board_);
  if (line == line_) return;
  line_ = std::move(line);
  status_(line_);
}

}  // namespace pellora
