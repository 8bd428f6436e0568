#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::async {

using Duration = std::chrono::microseconds;

// A point in time with microsecond resolution, in local time or in UTC. Two values are equal
// when they denote the same instant in the same kind of time zone.
class DateTime {
 public:
  DateTime() = default;
  static DateTime fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc = false);
  // Local time from calendar fields (month 1-12).
  static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int microsecond = 0);

  // Tolerant ISO 8601 parse: a text without zone designator is local time, one with "Z" or an
  // offset is that instant in UTC. Anything else gives no value, and so does an instant within a
  // day of the calendar's ends (years 1 and 9999), which not every time zone can show.
  static std::optional<DateTime> parseIso8601(std::string_view text);

  std::int64_t microsecondsSinceEpoch() const { return microseconds_; }
  bool isUtc() const { return isUtc_; }
  DateTime toLocal() const { return fromMicrosecondsSinceEpoch(microseconds_, false); }

  DateTime operator+(Duration d) const { return {microseconds_ + d.count(), isUtc_}; }
  DateTime operator-(Duration d) const { return {microseconds_ - d.count(), isUtc_}; }
  Duration operator-(const DateTime& other) const {
    return Duration(microseconds_ - other.microseconds_);
  }
  bool isBefore(const DateTime& o) const { return microseconds_ < o.microseconds_; }
  bool isAfter(const DateTime& o) const { return microseconds_ > o.microseconds_; }

  bool operator==(const DateTime&) const = default;

  // "YYYY-MM-DDTHH:MM:SS.mmm" with three more digits only when the microseconds are not zero;
  // no zone designator for local time, "Z" for UTC.
  std::string toIso8601() const;
  // The same with a blank in place of the "T": the text form used in records.
  std::string toString() const;
  // "14:02": hours and minutes in the local time zone, for people.
  std::string localHoursAndMinutes() const;

 private:
  DateTime(std::int64_t microseconds, bool isUtc) : microseconds_(microseconds), isUtc_(isUtc) {}
  std::int64_t microseconds_ = 0;
  bool isUtc_ = false;
};

std::size_t hashValue(const DateTime& value);

}  // namespace pellora::async
