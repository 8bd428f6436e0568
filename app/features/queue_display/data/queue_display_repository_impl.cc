/*
 * Passes each call straight to the shared queue channel and adds no state or buffering of its own.
 * Because the channel ends its earlier stream when watched again, a second watchQueue here ends
 * the first caller's stream.
 */
#include "features/queue_display/data/queue_display_repository_impl.h"

#include <utility>

namespace pellora {

QueueDisplayRepositoryImpl::QueueDisplayRepositoryImpl(
    std::shared_ptr<QueueDisplayRemoteDataSource> remoteDataSource)
    : remoteDataSource_(std::move(remoteDataSource)) {}

async::Stream<QueueBroadcast> QueueDisplayRepositoryImpl::watchQueue() {
  return remoteDataSource_->watchQueue();
}

QueueConnectionState QueueDisplayRepositoryImpl::connectionState() const {
  return remoteDataSource_->connectionState();
}

async::Stream<QueueConnectionState> QueueDisplayRepositoryImpl::watchConnection() {
  return remoteDataSource_->watchConnection();
}

}  // namespace pellora
