/*
 * Mirrors the repository's connection stream into the provider's state: build() subscribes first,
 * then returns the current state as the starting value, and later events replace it until disposal
 * cancels the subscription.
 */
#include "features/queue_display/presentation/queue_connection_notifier.h"

#include "features/queue_display/data/queue_display_repository_provider.h"

namespace pellora {

QueueConnectionState QueueConnectionNotifier::build(providers::Ref& ref) {
  const auto repository = ref.watch(queueDisplayRepositoryProvider);
  // Weak, so the stream's callback does not keep the notifier alive.
  const auto self = weakSelf(this);
  subscription_ = repository->watchConnection().listen([self](const QueueConnectionState& next) {
    if (const auto notifier = self.lock()) notifier->setState(next);
  });
  ref.onDispose([self] {
    if (const auto notifier = self.lock()) notifier->subscription_.cancel();
  });
  return repository->connectionState();
}

}  // namespace pellora
