/*
 * Checks the path that the offset function gives for successive step numbers: it begins at (0, 0),
 * stays inside a square and reaches every point of it.
 */
#include "burn_in_shift.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

namespace pellora::host {
namespace {

TEST(BurnInPathTest, StartsInPlaceAndWalksOnePixelAtATimeThroughEveryOffsetWithinReach) {
  constexpr int side = 2 * kBurnInReach + 1;
  EXPECT_EQ(burnInOffset(0), (Offset{0, 0}));
  std::set<std::pair<int, int>> visited;
  Offset previous = burnInOffset(0);
  // Two rounds, so both turns of the walk are crossed.
  for (std::int64_t step = 1; step <= 4 * side * side; ++step) {
    SCOPED_TRACE(step);
    const Offset offset = burnInOffset(step);
    EXPECT_LE(std::abs(offset.x), kBurnInReach);
    EXPECT_LE(std::abs(offset.y), kBurnInReach);
    // The two distances must sum to exactly one, which rules out standing still, a diagonal step
    // and a jump where the walk turns.
    EXPECT_EQ(std::abs(offset.x - previous.x) + std::abs(offset.y - previous.y), 1);
    visited.insert({offset.x, offset.y});
    previous = offset;
  }
  EXPECT_EQ(visited.size(), static_cast<std::size_t>(side * side));
}

}  // namespace
}  // namespace pellora::host
