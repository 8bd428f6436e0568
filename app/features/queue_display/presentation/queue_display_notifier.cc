/*
 * Each broadcast replaces both number lists at once, while a newly ready number waits in a queue
 * so that overlays never overlap. The active number in the state marks the overlay as busy.
 * _showNextOverlayIfIdle() takes the next number only when there is none, and the timer clears it
 * and calls the method again.
 */
#include "features/queue_display/presentation/queue_display_notifier.h"

#include "core/config/app_config.h"
#include "features/queue_display/data/queue_display_repository_provider.h"

namespace pellora {

QueueDisplayState QueueDisplayNotifier::build(providers::Ref& ref) {
  const auto repository = ref.watch(queueDisplayRepositoryProvider);
  const auto self = weakSelf(this);
  subscription_ = repository->watchQueue().listen([self](const QueueBroadcast& broadcast) {
    if (const auto notifier = self.lock()) notifier->_onBroadcast(broadcast);
  });
  ref.onDispose([self] {
    if (const auto notifier = self.lock()) {
      notifier->subscription_.cancel();
      notifier->overlayTimer_.cancel();
    }
  });
  return QueueDisplayState();
}

void QueueDisplayNotifier::_onBroadcast(const QueueBroadcast& broadcast) {
  setState(state().copyWith({.preparing = broadcast.preparing(), .ready = broadcast.ready()}));
  if (const auto number = broadcast.newlyReadyNumber()) {
    overlayQueue_.push_back(*number);
    _showNextOverlayIfIdle();
  }
}

void QueueDisplayNotifier::_showNextOverlayIfIdle() {
  // With 7 on show, an arriving 8 stays queued until the timer has cleared 7.
  if (state().activeOverlayNumber() || overlayQueue_.empty()) return;
  const std::int64_t next = overlayQueue_.front();
  overlayQueue_.pop_front();
  setState(state().copyWith({.activeOverlayNumber = next}));
  overlayTimer_ = async::Timer::after(AppConfig::newlyReadyOverlayDuration, [this] {
    // The timer dies with the controller, so `this` is alive whenever it fires.
    setState(state().copyWith({.activeOverlayNumber = std::nullopt}));
    // Runs after the number is cleared; before that, the idle check would return and the queue
    // would stall.
    _showNextOverlayIfIdle();
  });
}

}  // namespace pellora
