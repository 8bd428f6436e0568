/*
 * Checks a table of screen sizes, some of them in both orientations, against the integer scale
 * each must give.
 */
#include "kiosk_scale.h"

#include <gtest/gtest.h>

#include <string>

namespace pellora::host {
namespace {

TEST(KioskScaleTest, NearestIntegerToTheShorterSideOver1080NeverBelowOne) {
  // 1440 / 1080 is 1.33 and gives 1, while 1620 / 1080 is exactly 1.5 and gives 2: a half rounds
  // up.
  const struct {
    int width;
    int height;
    int scale;
  } cases[] = {
      {3840, 2160, 2}, {2160, 3840, 2}, {1920, 1080, 1}, {1080, 1920, 1},
      {1280, 720, 1},  {640, 480, 1},   {1, 1, 1},       {0, 0, 1},
      {2560, 1440, 1}, {2880, 1620, 2}, {5120, 2880, 3}, {7680, 4320, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(kiosk_scale_for(c.width, c.height), c.scale);
  }
}

}  // namespace
}  // namespace pellora::host
