#pragma once

#include "async/stream.h"
#include "features/queue_display/domain/queue_broadcast.h"

namespace pellora {

// The live queue as a stream of full snapshots. The feed runs while the stream has listeners
// and stops when the last one cancels.
class QueueDisplayRepository {
 public:
  virtual ~QueueDisplayRepository() = default;
  virtual async::Stream<QueueBroadcast> watchQueue() = 0;
};

}  // namespace pellora
