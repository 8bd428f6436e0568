/*
 * Keeps one board's state and counters and publishes them. The setters and counters pass a small
 * edit to change, which applies it to a copy, then stores and sends the result only if it differs.
 */
#include "core/monitoring/board_vitals.h"

#include "async/clock.h"

namespace pellora {

BoardVitals::BoardVitals() {
  values_.startTime = async::clock().now();
}

template <class Change>
void BoardVitals::change(Change change) {
  Values next = values_;
  change(next);
  if (next == values_) return;
  // Stored before it is sent, so a listener that calls values() already finds this change.
  values_ = next;
  changes_.add(next);
}

void BoardVitals::setSignedIn(bool signedIn) {
  change([signedIn](Values& v) { v.signedIn = signedIn; });
}

void BoardVitals::setFeedLive(bool live) {
  change([live](Values& v) { v.feedLive = live; });
}

void BoardVitals::countStompConnect(bool succeeded) {
  change([succeeded](Values& v) {
    ++v.stompConnects;
    if (!succeeded) ++v.stompConnectFailures;
  });
}

void BoardVitals::countTokenRenewal(bool succeeded) {
  change([succeeded](Values& v) {
    ++v.tokenRenewals;
    if (!succeeded) ++v.tokenRenewalFailures;
  });
}

void BoardVitals::countBroadcast(bool newlyReady) {
  change([newlyReady, now = async::clock().now()](Values& v) {
    ++v.broadcasts;
    if (newlyReady) ++v.newlyReady;
    v.lastUpdate = now;
  });
}

void BoardVitals::countAnnouncementFailure() {
  change([](Values& v) { ++v.announcementFailures; });
}

}  // namespace pellora
