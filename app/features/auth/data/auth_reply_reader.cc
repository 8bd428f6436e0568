/*
 * Reads the members of an identity provider reply and checks their types and ranges. Lookups go
 * through member, the required readers build on the optional ones and add the error for an absent
 * value, and expiryAfter turns a checked number of seconds into a date.
 */
#include "features/auth/data/auth_reply_reader.h"

#include "features/auth/data/auth_reply_format_error.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace pellora {

namespace {

// Missing and null are the same for every member.
const nlohmann::json* member(const nlohmann::json& reply, const char* name) {
  // The pointer leads into reply, so it is good only while reply lives unchanged.
  const auto found = reply.find(name);
  return found == reply.end() || found->is_null() ? nullptr : &*found;
}

std::int64_t wholeSeconds(const nlohmann::json& value, const char* name) {
  // In nlohmann::json is_number_integer also holds for unsigned values, hence the second test. The
  // parser stores non-negative integers as unsigned, so 300 takes the next branch and -5 this one.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw AuthReplyFormatError(name, "is out of range");
    }
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_float()) {
    // Truncated first, then checked: 3599.9 gives 3599 and -0.5 gives 0. The check must come
    // before the cast, since converting a double outside the target's range is undefined.
    const double whole = std::trunc(value.get<double>());
    // 2^63 is exact as a double; the range is [-2^63, 2^63).
    if (!std::isfinite(whole) || whole < -0x1p63 || whole >= 0x1p63) {
      throw AuthReplyFormatError(name, "is out of range");
    }
    return static_cast<std::int64_t>(whole);
  }
  // Numbers written as strings, such as "300", are refused too.
  throw AuthReplyFormatError(name, "is not a number");
}

}  // namespace

const nlohmann::json& replyObject(const http::HttpBody& body) {
  const nlohmann::json* object = body.jsonObject();
  if (!object) throw AuthReplyFormatError("", "is not a JSON object");
  return *object;
}

std::string requiredText(const nlohmann::json& reply, const char* name) {
  auto text = optionalText(reply, name);
  if (!text) throw AuthReplyFormatError(name, "is missing");
  return std::move(*text);
}

std::optional<std::string> optionalText(const nlohmann::json& reply, const char* name) {
  const nlohmann::json* value = member(reply, name);
  if (!value) return std::nullopt;
  if (!value->is_string()) throw AuthReplyFormatError(name, "is not a text");
  return value->get<std::string>();
}

std::int64_t requiredSeconds(const nlohmann::json& reply, const char* name) {
  const auto seconds = optionalSeconds(reply, name);
  if (!seconds) throw AuthReplyFormatError(name, "is missing");
  return *seconds;
}

std::optional<std::int64_t> optionalSeconds(const nlohmann::json& reply, const char* name) {
  const nlohmann::json* value = member(reply, name);
  if (!value) return std::nullopt;
  return wholeSeconds(*value, name);
}

async::DateTime expiryAfter(async::DateTime now, std::int64_t seconds, const char* name) {
  // 0001-01-02 and 9999-12-30 in UTC: a day inside the calendar's ends, so that every local
  // time zone still shows a valid date.
  constexpr std::int64_t earliest = (-62135596800LL + 86400) * 1000000;
  constexpr std::int64_t latest = (253402300800LL - 86400) * 1000000;
  std::int64_t microseconds = 0;
  std::int64_t expiry = 0;
  // The order matters: each step runs only if the one before did not overflow, so the range test
  // sees a valid sum. 3600 seconds become 3,600,000,000 microseconds. Negative seconds are
  // accepted and give an expiry before now.
  if (__builtin_mul_overflow(seconds, std::int64_t{1000000}, &microseconds) ||
      __builtin_add_overflow(now.microsecondsSinceEpoch(), microseconds, &expiry) ||
      expiry < earliest || expiry > latest) {
    throw AuthReplyFormatError(name, "is out of range");
  }
  // The result keeps the UTC or local setting of now.
  return async::DateTime::fromMicrosecondsSinceEpoch(expiry, now.isUtc());
}

}  // namespace pellora
