#pragma once

#include "async/date_time.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace pellora {

// Whether the board's feed is live: from CONNECTED (with the subscription sent) until the socket
// closes or the heart-beat check fails. Otherwise it is reconnecting, and says since when (to
// time the notice) and when the feed was last live (for "Last update").
class QueueConnectionState {
 public:
  static QueueConnectionState live() { return QueueConnectionState(true, std::nullopt, {}); }
  // `since` is clock().elapsed() at the moment the feed stopped being live (or the watch began);
  // `lastLive` the wall-clock time it was last live, none when it never was.
  static QueueConnectionState reconnecting(std::optional<async::DateTime> lastLive,
                                           async::Duration since) {
    return QueueConnectionState(false, lastLive, since);
  }

  // A feed that was never live: nothing is known yet.
  QueueConnectionState() = default;

  bool isLive() const { return live_; }
  const std::optional<async::DateTime>& lastLive() const { return lastLive_; }
  async::Duration since() const { return since_; }

  bool operator==(const QueueConnectionState&) const = default;
  std::string toString() const;

 private:
  QueueConnectionState(bool live, std::optional<async::DateTime> lastLive, async::Duration since)
      : live_(live), lastLive_(lastLive), since_(since) {}

  bool live_ = false;
  std::optional<async::DateTime> lastLive_;
  async::Duration since_{};
};

std::ostream& operator<<(std::ostream& out, const QueueConnectionState& value);

}  // namespace pellora
