#pragma once

#include "core/monitoring/board_vitals.h"
#include "providers/provider.h"

#include <memory>

namespace pellora {

// Kept for the life of the graph: the board's vitals since the start.
inline const providers::Provider<BoardVitals> boardVitalsProvider{
    "boardVitalsProvider", providers::Lifetime::keepAlive,
    [](providers::Ref&) { return std::make_shared<BoardVitals>(); }};

}  // namespace pellora
