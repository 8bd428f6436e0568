#include "features/queue_display/data/queue_display_repository_provider.h"

#include <stdexcept>

namespace pellora {

// Placeholder until the queue channel lands.
const providers::Provider<QueueDisplayRepository> queueDisplayRepositoryProvider{
    "queueDisplayRepositoryProvider", providers::Lifetime::keepAlive,
    [](providers::Ref&) -> std::shared_ptr<QueueDisplayRepository> {
      throw std::logic_error("the queue channel is not available yet");
    }};

}  // namespace pellora
