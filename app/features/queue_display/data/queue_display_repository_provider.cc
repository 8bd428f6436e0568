/*
 * Builds the repository on the channel object that the channel's own provider supplies. The
 * lambda's explicit return type converts the implementation pointer to the interface pointer, so
 * users depend on the interface alone.
 */
#include "features/queue_display/data/queue_display_repository_provider.h"

#include "features/queue_display/data/queue_display_remote_data_source_provider.h"
#include "features/queue_display/data/queue_display_repository_impl.h"

namespace pellora {

const providers::Provider<QueueDisplayRepository> queueDisplayRepositoryProvider{
    "queueDisplayRepositoryProvider", providers::Lifetime::keepAlive,
    [](providers::Ref& ref) -> std::shared_ptr<QueueDisplayRepository> {
      return std::make_shared<QueueDisplayRepositoryImpl>(
          ref.read(queueDisplayRemoteDataSourceProvider));
    }};

}  // namespace pellora
