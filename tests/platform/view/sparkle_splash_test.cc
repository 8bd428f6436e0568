#include "view/sparkle_splash.h"

#include "view/curves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace pellora::view {
namespace {

// A press near the top-left corner of a 200 x 80 control.
constexpr double kWidth = 200;
constexpr double kHeight = 80;
constexpr double kPressX = 20;
constexpr double kPressY = 10;

SparkleSplash::Look at(async::Duration elapsed) {
  return SparkleSplash::lookAt(kWidth, kHeight, kPressX, kPressY, elapsed);
}

TEST(SparkleSplashTest, GrowsToItsFinalRadiusInThreeQuartersOfItsTimeAlongFastOutSlowIn) {
  const double finalRadius = 2.3 * std::hypot(kWidth, kHeight) / 2;
  EXPECT_DOUBLE_EQ(SparkleSplash::finalRadius(kWidth, kHeight), finalRadius);
  EXPECT_EQ(SparkleSplash::duration, 617ms);
  const struct {
    async::Duration elapsed;
    double radius;
  } cases[] = {
      {0us, 0},
      // Half of the growth's time: the curve is well past half way.
      {231'375us, finalRadius * Curves::fastOutSlowIn.transform(0.5)},
      {462'750us, finalRadius},
      {617ms, finalRadius},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed.count());
    EXPECT_NEAR(at(c.elapsed).radius, c.radius, 1e-6);
    // The ring of specks is 5 % of the final radius on each side of the edge, throughout.
    EXPECT_NEAR(at(c.elapsed).ringHalfWidth, 0.05 * finalRadius, 1e-9);
  }
  EXPECT_GT(at(231'375us).radius, 0.75 * finalRadius);
}

TEST(SparkleSplashTest, CentreDriftsFromThePressToTheMiddleWhileTheRadiusGrowsToHalf) {
  const double finalRadius = SparkleSplash::finalRadius(kWidth, kHeight);
  EXPECT_DOUBLE_EQ(at(0us).centerX, kPressX);
  EXPECT_DOUBLE_EQ(at(0us).centerY, kPressY);
  // On the way: on the line from the press to the middle, as far along as the radius is towards
  // half its final value.
  for (const async::Duration elapsed : {15ms, 60ms, 120ms}) {
    SCOPED_TRACE(elapsed.count());
    const SparkleSplash::Look look = at(elapsed);
    const double along = look.radius / (finalRadius / 2);
    ASSERT_LT(along, 1.0);
    EXPECT_NEAR(look.centerX, kPressX + (kWidth / 2 - kPressX) * along, 1e-9);
    EXPECT_NEAR(look.centerY, kPressY + (kHeight / 2 - kPressY) * along, 1e-9);
  }
  // Once the radius has passed half, it stays in the middle.
  for (const async::Duration elapsed : {200ms, 300ms, 617ms}) {
    SCOPED_TRACE(elapsed.count());
    ASSERT_GT(at(elapsed).radius, finalRadius / 2);
    EXPECT_DOUBLE_EQ(at(elapsed).centerX, kWidth / 2);
    EXPECT_DOUBLE_EQ(at(elapsed).centerY, kHeight / 2);
  }
}

TEST(SparkleSplashTest, WaveAndSpecksFadeInTogetherAndOutAtTheirOwnEnds) {
  // Shares of the 617 ms: in over 13 %, full until 40 %, the wave out at 100 %, the specks at 90 %.
  const struct {
    double share;
    double wave;
    double sparkle;
  } cases[] = {
      {0.0, 0, 0},          {0.065, 0.5, 0.5},     {0.13, 1, 1},
      {0.25, 1, 1},         {0.40, 1, 1},          {0.65, 0.35 / 0.6, 0.25 / 0.5},
      {0.90, 0.1 / 0.6, 0}, {0.95, 0.05 / 0.6, 0}, {1.0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    const auto elapsed = async::Duration(std::llround(617'000 * c.share));
    EXPECT_NEAR(at(elapsed).waveOpacity, c.wave, 2e-3);
    EXPECT_NEAR(at(elapsed).sparkleOpacity, c.sparkle, 2e-3);
  }
}

TEST(SparkleNoiseTest, IsFixedForASizeAndLooksRandom) {
  const SparkleNoise noise(120, 40);
  const SparkleNoise again(120, 40);
  int high = 0;
  int cells = 0;
  for (int row = 0; row < 40 / SparkleNoise::cellSize; ++row) {
    for (int column = 0; column < 120 / SparkleNoise::cellSize; ++column) {
      const float value = noise.at(column, row);
      ASSERT_GE(value, 0.0f);
      ASSERT_LT(value, 1.0f);
      EXPECT_EQ(value, again.at(column, row));
      high += value >= 0.5f ? 1 : 0;
      ++cells;
    }
  }
  // About half the cells above the middle: no stripes, no constant.
  EXPECT_NEAR(static_cast<double>(high) / cells, 0.5, 0.06);
  EXPECT_NE(noise.at(0, 0), noise.at(1, 0));
  EXPECT_NE(noise.at(0, 0), noise.at(0, 1));
}

}  // namespace
}  // namespace pellora::view
