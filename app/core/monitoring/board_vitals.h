#pragma once

#include "async/date_time.h"
#include "async/stream.h"

#include <cstdint>
#include <optional>

namespace pellora {

// What the fleet's operators watch of one board: whether it is signed in and its feed live, when
// the last broadcast came, and counters of what happened since the start. The feed, the sign-in
// and the announcements report into it; the monitor (BoardMonitor) turns it into the metrics
// file. Holds no token, code or order content.
class BoardVitals {
 public:
  struct Values {
    async::DateTime startTime;
    bool signedIn = false;
    bool feedLive = false;
    std::optional<async::DateTime> lastUpdate;
    // Attempts, counted when they end; the failures are a part of them.
    std::uint64_t stompConnects = 0;
    std::uint64_t stompConnectFailures = 0;
    std::uint64_t tokenRenewals = 0;
    std::uint64_t tokenRenewalFailures = 0;
    std::uint64_t broadcasts = 0;
    std::uint64_t newlyReady = 0;
    std::uint64_t announcementFailures = 0;

    bool operator==(const Values&) const = default;
  };

  // Starts now, by the installed clock.
  BoardVitals();
  BoardVitals(const BoardVitals&) = delete;
  BoardVitals& operator=(const BoardVitals&) = delete;

  const Values& values() const { return values_; }
  // Every change, right as it happens.
  async::Stream<Values> changes() const { return changes_.stream(); }

  void setSignedIn(bool signedIn);
  void setFeedLive(bool live);
  // A connection attempt ended with CONNECTED, or without.
  void countStompConnect(bool succeeded);
  void countTokenRenewal(bool succeeded);
  // A broadcast arrived now; `newlyReady` when it named a newly ready number.
  void countBroadcast(bool newlyReady);
  void countAnnouncementFailure();

 private:
  template <class Change>
  void change(Change change);

  Values values_;
  async::StreamController<Values> changes_;
};

}  // namespace pellora
