/*
 * Pins the countdown text: 65 seconds split into one minute and 5 seconds read "01:05", and a
 * negative duration reads as zero.
 */
#include "l10n/remaining_time.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Minutes do not roll over into hours: 100 minutes simply take a third digit.
TEST(RemainingTimeTest, MinutesAndSecondsPaddedToTwoDigits) {
  const struct {
    seconds remaining;
    const char* text;
  } cases[] = {
      {seconds(0), "00:00"},
      {seconds(59), "00:59"},
      {seconds(60), "01:00"},
      {seconds(65), "01:05"},
      {minutes(9) + seconds(5), "09:05"},
      {minutes(10), "10:00"},
      {minutes(99) + seconds(59), "99:59"},
      {minutes(100), "100:00"},
      {seconds(-1), "00:00"},
      {minutes(-5), "00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatRemainingTime(c.remaining), c.text) << c.remaining.count() << " s";
  }
}

}  // namespace
}  // namespace pellora
