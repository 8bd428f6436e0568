#include "stomp/stomp_heart_beat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace pellora::stomp {

namespace {

std::optional<std::int64_t> milliseconds(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, last - first + 1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// A server may name any period; beyond a day it would only overflow the timers' microseconds
// (a period of 2^63 ms ticks at once, for ever), and a day is as good as never.
constexpr std::int64_t kLongestPeriod = 24 * 60 * 60 * 1000;

std::chrono::milliseconds agreed(std::chrono::milliseconds ours, std::int64_t theirs) {
  if (ours.count() <= 0 || theirs <= 0) return std::chrono::milliseconds(0);
  return std::max(ours, std::chrono::milliseconds(std::min(theirs, kLongestPeriod)));
}

}  // namespace

HeartBeatPlan planHeartBeats(std::optional<std::string_view> serverHeader,
                             std::chrono::milliseconds outgoing,
                             std::chrono::milliseconds incoming) {
  if (!serverHeader) return {};
  const auto comma = serverHeader->find(',');
  if (comma == std::string_view::npos) return {};
  const auto serverSends = milliseconds(serverHeader->substr(0, comma));
  const auto serverWants = milliseconds(serverHeader->substr(comma + 1));
  if (!serverSends || !serverWants) return {};
  return {agreed(outgoing, *serverWants), agreed(incoming, *serverSends)};
}

}  // namespace pellora::stomp
