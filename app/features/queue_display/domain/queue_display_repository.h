#pragma once

#include "async/stream.h"
#include "features/queue_display/domain/queue_broadcast.h"
#include "features/queue_display/domain/queue_connection_state.h"

namespace pellora {

// The live queue as a stream of full snapshots. The feed runs while the stream has listeners
// and stops when the last one cancels.
class QueueDisplayRepository {
 public:
  virtual ~QueueDisplayRepository() = default;
  virtual async::Stream<QueueBroadcast> watchQueue() = 0;
  // Whether the feed is live now, and every change of it.
  virtual QueueConnectionState connectionState() const = 0;
  virtual async::Stream<QueueConnectionState> watchConnection() = 0;
};

}  // namespace pellora
