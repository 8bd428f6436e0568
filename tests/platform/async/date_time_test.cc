/*
 * Checks how local and UTC date-times are written as ISO 8601 text, read back, compared and
 * counted in microseconds since the epoch. Parsing reports refused text by an empty result, not by
 * an exception. Text without a zone is read as local time, so a fixed instant is expected only for
 * text that carries Z or an offset.
 */
#include "async/date_time.h"

#include <gtest/gtest.h>

#include <string>

using pellora::async::DateTime;

TEST(DateTimeTest, TextFormsShowMillisecondsAlwaysAndMicrosecondsOnlyWhenNotZero) {
  struct Case {
    int microsecond;
    const char* iso;
  } cases[] = {
      {123456, "2025-03-14T16:05:09.123456"},
      {120000, "2025-03-14T16:05:09.120"},
      {0, "2025-03-14T16:05:09.000"},
      {1, "2025-03-14T16:05:09.000001"},
  };
  for (const auto& c : cases) {
    const auto value = DateTime::local(2025, 3, 14, 16, 5, 9, c.microsecond);
    EXPECT_EQ(value.toIso8601(), c.iso);
    std::string spaced = c.iso;
    // Index 10 is the T that follows the ten characters of the date, the one place where the two
    // forms differ.
    spaced[10] = ' ';
    EXPECT_EQ(value.toString(), spaced);
    // What is written reads back as the same local instant.
    EXPECT_EQ(DateTime::parseIso8601(c.iso), value) << c.iso;
  }
}

TEST(DateTimeTest, ParseIsTolerantAndNeverThrows) {
  const std::int64_t instant = 1741968309LL * 1000000 + 123000;  // 2025-03-14T16:05:09.123Z
  const auto utc = DateTime::parseIso8601("2025-03-14T16:05:09.123Z");
  ASSERT_TRUE(utc);
  EXPECT_TRUE(utc->isUtc());
  EXPECT_EQ(utc->microsecondsSinceEpoch(), instant);

  // 18:05 at +02:00 is 16:05 UTC, and so is 11:05 at -05:00 below: the signed offset is
  // subtracted.
  const auto offset = DateTime::parseIso8601("2025-03-14T18:05:09.123+02:00");
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->microsecondsSinceEpoch(), instant);

  const auto negative = DateTime::parseIso8601("2025-03-14T11:05:09.123-05:00");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->microsecondsSinceEpoch(), instant);

  EXPECT_FALSE(DateTime::parseIso8601("2025-03-14T16:05:09")->isUtc());
  for (const char* bad : {"", "yesterday", "2025-13-40T99:00:00", "2025-03-14"}) {
    EXPECT_FALSE(DateTime::parseIso8601(bad)) << bad;
  }
}

TEST(DateTimeTest, EqualityNeedsTheSameInstantAndTheSameKindOfZone) {
  const auto local = DateTime::fromMicrosecondsSinceEpoch(1000, false);
  EXPECT_EQ(local, DateTime::fromMicrosecondsSinceEpoch(1000, false));
  EXPECT_NE(local, DateTime::fromMicrosecondsSinceEpoch(1001, false));
  // The kind of zone counts even when the instants are equal. toLocal changes the kind and keeps
  // the instant.
  EXPECT_NE(local, DateTime::fromMicrosecondsSinceEpoch(1000, true));
  EXPECT_EQ(local, DateTime::fromMicrosecondsSinceEpoch(1000, true).toLocal());
}

TEST(DateTimeTest, InstantsBeforeTheEpochKeepTheirFraction) {
  // One microsecond before the epoch is second -1 plus 999999 microseconds. Rounding the seconds
  // towards zero would leave second 0 with a negative fraction.
  const auto value = DateTime::fromMicrosecondsSinceEpoch(-1, true);
  EXPECT_EQ(value.toIso8601(), "1969-12-31T23:59:59.999999Z");
}

// Found by fuzzing: an offset could carry a valid text beyond the year 9999, where writing the
// value failed, and years before 1000 were written without their leading zeros.
TEST(DateTimeTest, EveryParsedValueIsWrittenAsATextThatReadsBack) {
  // In UTC the first is 10000-01-01T04:59:59 and the second falls at 23:30 on the day before year
  // 1. The last two fit in UTC but are refused as well: noon on the last day is already year 10000
  // in a zone twelve hours ahead.
  for (const char* text : {"9999-12-31T23:59:59-05:00", "0001-01-01T00:30:00+01:00",
                           "0001-01-01T00:00:00Z", "9999-12-31T12:00:00Z"}) {
    EXPECT_FALSE(DateTime::parseIso8601(text)) << text;
  }
  for (const char* text :
       {"0999-05-06T07:08:09.000Z", "0001-01-02T00:00:00.000Z", "9999-12-31T00:00:00.000Z"}) {
    const auto value = DateTime::parseIso8601(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(value->toIso8601(), text);
    // The local form has to survive the round trip too, in whatever zone the test runs.
    EXPECT_EQ(DateTime::parseIso8601(value->toLocal().toIso8601()), value->toLocal()) << text;
  }
}
