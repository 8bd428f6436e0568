#include "async/date_time.h"

#include "async/gobject_ptr.h"

#include <glib.h>

#include <functional>
#include <memory>

namespace pellora::async {
namespace {

struct DateTimeUnref {
  void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
using GDateTimePtr = std::unique_ptr<GDateTime, DateTimeUnref>;

GDateTimePtr toGDateTime(std::int64_t microseconds, bool isUtc) {
  // Split so that the seconds part floors toward minus infinity and the rest stays positive.
  std::int64_t seconds = microseconds / G_USEC_PER_SEC;
  std::int64_t rest = microseconds % G_USEC_PER_SEC;
  if (rest < 0) {
    rest += G_USEC_PER_SEC;
    seconds -= 1;
  }
  GDateTimePtr whole(isUtc ? g_date_time_new_from_unix_utc(seconds)
                           : g_date_time_new_from_unix_local(seconds));
  return GDateTimePtr(g_date_time_add(whole.get(), rest));
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc) {
  return DateTime(microseconds, isUtc);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int microsecond) {
  GDateTimePtr d(g_date_time_new_local(year, month, day, hour, minute, second));
  return DateTime(g_date_time_to_unix(d.get()) * G_USEC_PER_SEC + microsecond, false);
}

std::optional<DateTime> DateTime::parseIso8601(std::string_view text) {
  const std::string owned(text);
  GTimeZone* localZone = g_time_zone_new_local();
  GDateTimePtr parsed(g_date_time_new_from_iso8601(owned.c_str(), localZone));
  g_time_zone_unref(localZone);
  if (!parsed) return std::nullopt;
  const std::int64_t microseconds = g_date_time_to_unix(parsed.get()) * G_USEC_PER_SEC +
                                    g_date_time_get_microsecond(parsed.get());
  // 0001-01-02 and 9999-12-31 in UTC: an instant outside has no date in some time zones (an
  // offset can move it there), and a value that cannot be written back must not be read either.
  constexpr std::int64_t earliest = (-62135596800LL + 86400) * G_USEC_PER_SEC;
  constexpr std::int64_t latest = (253402300800LL - 86400) * G_USEC_PER_SEC;
  if (microseconds < earliest || microseconds > latest) return std::nullopt;
  // A text with a zone designator names an instant (kept as UTC); one without is local time.
  const std::size_t separator = owned.find_first_of("Tt ");
  const std::string timePart = separator == std::string::npos ? "" : owned.substr(separator + 1);
  const bool hasZone = timePart.find_first_of("Zz+-") != std::string::npos;
  return DateTime(microseconds, hasZone);
}

std::string DateTime::localHoursAndMinutes() const {
  const GDateTimePtr d = toGDateTime(microseconds_, false);
  if (!d) return {};
  const GCharPtr text(g_date_time_format(d.get(), "%H:%M"));
  return text ? std::string(text.get()) : std::string();
}

std::string DateTime::toIso8601() const {
  GDateTimePtr d = toGDateTime(microseconds_, isUtc_);
  // %Y does not pad years before 1000, and "999-..." reads back as nothing.
  char year[8];
  g_snprintf(year, sizeof year, "%04d", g_date_time_get_year(d.get()));
  gchar* rest = g_date_time_format(d.get(), "-%m-%dT%H:%M:%S");
  const int micro = g_date_time_get_microsecond(d.get());
  char fraction[16];
  if (micro % 1000 == 0) {
    g_snprintf(fraction, sizeof fraction, ".%03d", micro / 1000);
  } else {
    g_snprintf(fraction, sizeof fraction, ".%06d", micro);
  }
  std::string text = year + std::string(rest) + fraction + (isUtc_ ? "Z" : "");
  g_free(rest);
  return text;
}

std::string DateTime::toString() const {
  std::string text = toIso8601();
  text[10] = ' ';
  return text;
}

std::size_t hashValue(const DateTime& value) {
  return std::hash<std::int64_t>{}(value.microsecondsSinceEpoch()) * 31 +
         static_cast<std::size_t>(value.isUtc());
}

}  // namespace pellora::async
