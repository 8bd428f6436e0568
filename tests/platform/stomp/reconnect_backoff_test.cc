/*
 * Checks the series of waits that next() hands out, starting from a first wait of 5 s. Randomness
 * comes in through a callback, so a test can fix the draw, count the draws or spread them with a
 * seeded generator. What counts is the position in the series: next() moves it on and reset() puts
 * it back, so the order of calls on one object decides what is expected.
 */
#include "stomp/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace std::chrono_literals;
using pellora::stomp::ReconnectBackoff;

namespace {

std::vector<std::chrono::milliseconds> firstWaits(ReconnectBackoff& backoff, int count) {
  std::vector<std::chrono::milliseconds> waits;
  for (int i = 0; i < count; ++i) waits.push_back(backoff.next());
  return waits;
}

}  // namespace

TEST(ReconnectBackoffTest, EachWaitLiesBetweenHalfAndAllOfItsDoublingAndTheyDoSpread) {
  // The ceiling of each wait: 5 s, then doubling, never above 30 s.
  const std::vector<std::chrono::milliseconds> ceilings = {5s, 10s, 20s, 30s, 30s, 30s, 30s};
  // One generator serves all the boards. Seeding one per board alike would give them the same
  // draws, and the spread checked below would not appear.
  std::mt19937 generator(24);
  std::vector<std::chrono::milliseconds> shortest(ceilings.size(), 1h);
  std::vector<std::chrono::milliseconds> longest(ceilings.size(), 0ms);
  for (int board = 0; board < 1000; ++board) {
    ReconnectBackoff backoff(5s, 30s,
                             [&] { return std::uniform_real_distribution<>(0, 1)(generator); });
    const auto waits = firstWaits(backoff, static_cast<int>(ceilings.size()));
    for (std::size_t i = 0; i < waits.size(); ++i) {
      SCOPED_TRACE("wait " + std::to_string(i));
      // The first wait is fixed, so its floor and ceiling are both 5 s. The second has a ceiling
      // of 10 s and may be anything from 5 s to 10 s.
      const auto floor = i == 0 ? ceilings[i] : ceilings[i] / 2;
      ASSERT_GE(waits[i], floor);
      ASSERT_LE(waits[i], ceilings[i]);
      shortest[i] = std::min(shortest[i], waits[i]);
      longest[i] = std::max(longest[i], waits[i]);
    }
  }
  // A thousand boards that failed together use the whole range from the second wait on.
  for (std::size_t i = 1; i < ceilings.size(); ++i) {
    SCOPED_TRACE("wait " + std::to_string(i));
    // The extremes must come within a twentieth of the ceiling of both ends: for 20 s, the
    // shortest below 11 s and the longest above 19 s.
    EXPECT_LT(shortest[i], ceilings[i] / 2 + ceilings[i] / 20);
    EXPECT_GT(longest[i], ceilings[i] - ceilings[i] / 20);
  }
}

TEST(ReconnectBackoffTest, ExtremeDrawsGiveTheEndsOfTheRange) {
  const struct {
    const char* name;
    double draw;
    std::vector<std::chrono::milliseconds> waits;
  } cases[] = {
      {"lowest", 0.0, {5s, 5s, 10s, 15s, 15s}},
      {"highest", 1.0, {5s, 10s, 20s, 30s, 30s}},
      {"out of range below", -3.0, {5s, 5s, 10s, 15s, 15s}},
      {"out of range above", 7.0, {5s, 10s, 20s, 30s, 30s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReconnectBackoff backoff(5s, 30s, [&] { return c.draw; });
    EXPECT_EQ(firstWaits(backoff, 5), c.waits);
  }
  // Many failures in a row stay at the cap.
  ReconnectBackoff backoff(5s, 30s, [] { return 1.0; });
  // Doubling 5 s this often without a cap would overflow the millisecond count.
  firstWaits(backoff, 200);
  EXPECT_EQ(backoff.next(), 30s);
}

TEST(ReconnectBackoffTest, ResetStartsAgainFromTheFirstWait) {
  ReconnectBackoff backoff(5s, 30s, [] { return 1.0; });
  EXPECT_EQ(firstWaits(backoff, 4), (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 30s}));
  backoff.reset();
  EXPECT_EQ(firstWaits(backoff, 3), (std::vector<std::chrono::milliseconds>{5s, 10s, 20s}));
}

TEST(ReconnectBackoffTest, ALongestWaitNoLongerThanTheFirstMeansAFixedWait) {
  for (const std::chrono::milliseconds longest : {0ms, 3000ms, 5000ms}) {
    SCOPED_TRACE(longest.count());
    int draws = 0;
    ReconnectBackoff backoff(5s, longest, [&] {
      ++draws;
      return 0.0;
    });
    EXPECT_EQ(firstWaits(backoff, 6), std::vector<std::chrono::milliseconds>(6, 5s));
    // A wait without a range must not use up a draw.
    EXPECT_EQ(draws, 0);
  }
}

TEST(ReconnectBackoffTest, WithoutARandomSourceTheProcessDrawsItsOwn) {
  ReconnectBackoff backoff(5s, 30s, {});
  EXPECT_EQ(backoff.next(), 5s);
  for (const auto ceiling : {10s, 20s, 30s}) {
    // The draws are unknown here, so the range is all that can be checked.
    const auto wait = backoff.next();
    EXPECT_GE(wait, ceiling / 2);
    EXPECT_LE(wait, ceiling);
  }
}
