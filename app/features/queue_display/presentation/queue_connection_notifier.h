#pragma once

#include "async/stream.h"
#include "features/queue_display/domain/queue_connection_state.h"
#include "providers/providers.h"

namespace pellora {

// Publishes whether the board's feed is live, as the queue channel reports it.
class QueueConnectionNotifier : public providers::Notifier<QueueConnectionState> {
 protected:
  QueueConnectionState build(providers::Ref& ref) override;

 private:
  async::StreamSubscription subscription_;
};

// Lives while the board screen subscribes.
inline const providers::NotifierProvider<QueueConnectionNotifier> queueConnectionProvider{
    "queueConnectionProvider", providers::Lifetime::autoDispose};

}  // namespace pellora
