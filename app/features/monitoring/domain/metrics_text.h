#pragma once

#include "core/monitoring/board_vitals.h"

#include <string>
#include <string_view>

namespace pellora {

// The board's vitals in the Prometheus text exposition format (version 0.0.4), as node_exporter's
// textfile collector reads it: HELP and TYPE before each metric, times in seconds since the
// epoch, a line feed after every line. A board that has had no broadcast yet writes 0 for the
// last update.
std::string metricsText(const BoardVitals::Values& values, std::string_view version);

}  // namespace pellora
