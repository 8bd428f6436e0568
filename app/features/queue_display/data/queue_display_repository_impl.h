/*
 * Adapts the queue channel to the domain interface. The shared pointer keeps the channel alive as
 * long as the repository and must not be null. connectionState returns a copy, so later changes
 * reach callers through watchConnection.
 */
#pragma once

#include "features/queue_display/data/queue_display_remote_data_source.h"
#include "features/queue_display/domain/queue_display_repository.h"

#include <memory>

namespace pellora {

// Hands the board the queue channel's streams as they are.
class QueueDisplayRepositoryImpl : public QueueDisplayRepository {
 public:
  explicit QueueDisplayRepositoryImpl(
      std::shared_ptr<QueueDisplayRemoteDataSource> remoteDataSource);

  async::Stream<QueueBroadcast> watchQueue() override;
  QueueConnectionState connectionState() const override;
  async::Stream<QueueConnectionState> watchConnection() override;

 private:
  std::shared_ptr<QueueDisplayRemoteDataSource> remoteDataSource_;
};

}  // namespace pellora
