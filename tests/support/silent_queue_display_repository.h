#pragma once

#include "features/queue_display/domain/queue_display_repository.h"

#include <utility>

namespace pellora::testing {

// A queue repository that the test drives: `send` delivers a broadcast on the stream of the
// latest watchQueue, `setConnection` reports whether the feed is live. Nothing arrives by itself.
class SilentQueueDisplayRepository : public QueueDisplayRepository {
 public:
  async::Stream<QueueBroadcast> watchQueue() override {
    ++watchCalls;
    queue_ = async::StreamController<QueueBroadcast>({}, [this] { ++cancellations; });
    return queue_.stream();
  }
  QueueConnectionState connectionState() const override { return connection_; }
  async::Stream<QueueConnectionState> watchConnection() override {
    return connectionChanges_.stream();
  }

  void send(QueueBroadcast::Fields fields) { queue_.add(QueueBroadcast(std::move(fields))); }
  void setConnection(QueueConnectionState state) {
    connection_ = state;
    connectionChanges_.add(state);
  }

  int watchCalls = 0;
  int cancellations = 0;

 private:
  async::StreamController<QueueBroadcast> queue_;
  QueueConnectionState connection_ = QueueConnectionState::live();
  async::StreamController<QueueConnectionState> connectionChanges_;
};

}  // namespace pellora::testing
