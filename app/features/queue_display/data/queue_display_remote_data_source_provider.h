#pragma once

#include "core/monitoring/board_vitals_provider.h"
#include "core/storage/secure_storage_service_provider.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/queue_display/data/queue_display_remote_data_source.h"
#include "providers/provider.h"

#include <memory>

namespace pellora {

// Kept for the life of the graph: one channel object that every board reuses, so leaving the
// board and coming back connects afresh on the same object.
inline const providers::Provider<QueueDisplayRemoteDataSource> queueDisplayRemoteDataSourceProvider{
    "queueDisplayRemoteDataSourceProvider", providers::Lifetime::keepAlive,
    [](providers::Ref& ref) {
      auto source = std::make_shared<QueueDisplayRemoteDataSource>(
          ref.read(authRepositoryProvider), ref.read(secureStorageServiceProvider));
      source->reportTo(ref.read(boardVitalsProvider));
      return source;
    }};

}  // namespace pellora
