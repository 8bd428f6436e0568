#pragma once

#include "async/clock.h"
#include "async/stream.h"
#include "features/queue_display/domain/queue_broadcast.h"
#include "features/queue_display/domain/queue_display_state.h"
#include "providers/providers.h"

#include <cstdint>
#include <deque>

namespace pellora {

// Turns the queue stream into the board state and shows newly ready numbers one after another,
// each for the overlay duration, in the order they were announced.
class QueueDisplayNotifier : public providers::Notifier<QueueDisplayState> {
 protected:
  QueueDisplayState build(providers::Ref& ref) override;

 private:
  void _onBroadcast(const QueueBroadcast& broadcast);
  void _showNextOverlayIfIdle();

  std::deque<std::int64_t> overlayQueue_;
  async::Timer overlayTimer_;
  async::StreamSubscription subscription_;
};

// Lives while the board screen subscribes; leaving the board stops the feed.
inline const providers::NotifierProvider<QueueDisplayNotifier> queueDisplayProvider{
    "queueDisplayProvider", providers::Lifetime::autoDispose};

}  // namespace pellora
