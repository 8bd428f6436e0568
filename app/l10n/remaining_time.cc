/*
 * Formats a countdown in seconds as text.
 */
#include "l10n/remaining_time.h"

#include <fmt/format.h>

#include <algorithm>

namespace pellora {

std::string formatRemainingTime(std::chrono::seconds remaining) {
  // Clamping keeps minus signs out; 545 splits into 9 and 5.
  const auto total = std::max<std::chrono::seconds::rep>(remaining.count(), 0);
  return fmt::format("{:02}:{:02}", total / 60, total % 60);
}

}  // namespace pellora
