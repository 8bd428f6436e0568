#include "stomp/reconnect_backoff.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>

namespace pellora::stomp {
namespace {

double processRandom() {
  // Every board of a fleet must draw differently, so the seed comes from the system.
  static std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace

ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds first,
                                   std::chrono::milliseconds longest, Random random)
    : first_(first), longest_(longest), random_(std::move(random)) {
  if (!random_) random_ = processRandom;
}

std::chrono::milliseconds ReconnectBackoff::next() {
  const int failures = failures_;
  if (failures_ < 30) ++failures_;  // far past any cap; keeps the shift below in range
  if (failures == 0 || longest_ <= first_) return first_;
  const auto ceiling = std::min(longest_, first_ * (std::int64_t{1} << failures));
  // Equal jitter: half of the wait is fixed, the other half drawn.
  const double drawn = std::clamp(random_(), 0.0, 1.0);
  const auto half = ceiling / 2;
  const auto jitter = std::chrono::milliseconds(
      static_cast<std::int64_t>(static_cast<double>((ceiling - half).count()) * drawn));
  return half + jitter;
}

}  // namespace pellora::stomp
