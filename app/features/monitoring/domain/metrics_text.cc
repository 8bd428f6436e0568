/*
 * Renders one snapshot of the board's vitals as text by appending metric blocks to a single string
 * in a fixed order. The gauge and counter helpers format a number with its leading space and pass
 * it to the metric helper, which writes the three lines of a block. Metrics with a label or fixed
 * decimals call that helper directly. Nothing is kept between calls.
 */
#include "features/monitoring/domain/metrics_text.h"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>

namespace pellora {
namespace {

// A label value with backslash, double quote and line feed escaped.
std::string labelValue(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    // A line feed becomes a backslash and the letter n, so a value cannot break its sample line in
    // two.
    escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return escaped;
}

// Dividing as a double keeps the fraction: 1500000 microseconds give 1.5.
double seconds(const async::DateTime& time) {
  return static_cast<double>(time.microsecondsSinceEpoch()) / 1e6;
}

}  // namespace

std::string metricsText(const BoardVitals::Values& values, std::string_view version) {
  std::string text;
  auto out = std::back_inserter(text);
  // The sample follows the name with nothing between, so it must bring its own space or opening
  // brace.
  const auto metric = [&out](std::string_view name, std::string_view type, std::string_view help,
                             std::string_view sample) {
    fmt::format_to(out, "# HELP {0} {1}\n# TYPE {0} {2}\n{0}{3}\n", name, help, type, sample);
  };
  const auto gauge = [&metric](std::string_view name, std::string_view help, double value) {
    metric(name, "gauge", help, fmt::format(" {}", value));
  };
  // Takes an integer, so a large count keeps all its digits, where a double is exact only up to
  // 2^53.
  const auto counter = [&metric](std::string_view name, std::string_view help,
                                 std::uint64_t value) {
    metric(name, "counter", help, fmt::format(" {}", value));
  };
  // Doubled braces stand for literal ones: version 1.2 gives {version="1.2"} 1 after the name.
  metric("pellora_info", "gauge", "The board's version.",
         fmt::format("{{version=\"{}\"}} 1", labelValue(version)));
  gauge("pellora_signed_in", "1 while the board is signed in, 0 otherwise.",
        values.signedIn ? 1 : 0);
  gauge("pellora_feed_live", "1 while the board's queue feed is live, 0 otherwise.",
        values.feedLive ? 1 : 0);
  // Three decimals round to milliseconds: 1234567 microseconds are written as 1.235.
  metric("pellora_last_update_timestamp_seconds", "gauge",
         "When the last queue broadcast arrived, in seconds since the epoch (0: none yet).",
         fmt::format(" {:.3f}", values.lastUpdate ? seconds(*values.lastUpdate) : 0.0));
  metric("pellora_start_time_seconds", "gauge",
         "When the board started, in seconds since the epoch.",
         fmt::format(" {:.3f}", seconds(values.startTime)));
  counter("pellora_stomp_connects_total",
          "Connection attempts to the queue service, counted when they end.", values.stompConnects);
  counter("pellora_stomp_connect_failures_total",
          "Connection attempts to the queue service that ended without CONNECTED.",
          values.stompConnectFailures);
  counter("pellora_token_renewals_total", "Token renewals attempted.", values.tokenRenewals);
  counter("pellora_token_renewal_failures_total", "Token renewals that failed.",
          values.tokenRenewalFailures);
  counter("pellora_broadcasts_total", "Queue broadcasts received.", values.broadcasts);
  counter("pellora_newly_ready_total", "Queue broadcasts that named a newly ready order.",
          values.newlyReady);
  counter("pellora_announcement_failures_total",
          "Chimes or spoken announcements that could not be played.", values.announcementFailures);
  return text;
}

}  // namespace pellora
