#pragma once

#include "features/queue_display/domain/queue_display_repository.h"
#include "providers/providers.h"

namespace pellora {

// Defined beside the queue channel, so that code using the interface does not pull it in.
extern const providers::Provider<QueueDisplayRepository> queueDisplayRepositoryProvider;

}  // namespace pellora
