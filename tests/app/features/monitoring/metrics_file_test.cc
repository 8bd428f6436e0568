/*
 * Drives the metrics output from both ends: the text built from a board's counters, and the file
 * that text is written to. The file tests run on a virtual clock, so the ten-second spacing
 * between writes is checked to the millisecond without waiting, while the files themselves are
 * real ones in a temporary folder. Errors are collected through a callback into a vector, whose
 * size shows how often a problem was reported. The command-line cases check which path reaches the
 * settings, and the text tests parse the output back into a map before comparing it.
 */
#include "features/monitoring/data/metrics_file.h"

#include "features/monitoring/domain/metrics_text.h"
#include "features/monitoring/presentation/board_monitor_provider.h"
#include "file_fixtures.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using pellora::testing::TemporaryDirectory;
using pellora::testing::VirtualClock;

// An absent or unreadable file gives nullopt and an empty one gives "", so a comparison with "a
// 1\n" also fails cleanly when nothing was written.
std::optional<std::string> contents(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The directory iterator promises no order, so a comparison of the result is only reliable for a
// folder with at most one entry, as here.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(MetricsFileTest, WritesAtOnceThenAtMostEveryTenSecondsOnlyTheLatestAndNoTimerWhileIdle) {
  VirtualClock clock;
  TemporaryDirectory folder;
  const fs::path path = fs::path(folder.path()) / "pellora.prom";
  std::vector<std::string> errors;
  // A umask that would hide the file from the collector, which runs as another user.
  const mode_t umaskBefore = ::umask(077);
  // The callback holds a reference to the vector, which is declared first and therefore outlives
  // the file object.
  MetricsFile file(path, [&](const std::string& line) { errors.push_back(line); });

  file.update("a 1\n");
  EXPECT_EQ(contents(path), "a 1\n");
  // The first write happens inside update() and leaves no timer behind; one is needed only once an
  // update has to wait.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(1s);
  file.update("a 2\n");
  clock.advance(1s);
  file.update("a 3\n");
  EXPECT_EQ(contents(path), "a 1\n") << "written again within 10 s";
  // Two updates are held back by now, at 1 s and 2 s, yet they share one timer: the second
  // replaces the waiting text, so "a 2" never reaches the file.
  EXPECT_EQ(clock.pendingTimers(), 1u);
  // 1 s + 1 s + 7999 ms is 9.999 s after the first write, the last millisecond in which the old
  // text must still stand. One more makes 10 s, counted from that write and not from the updates
  // that waited.
  clock.advance(7999ms);
  EXPECT_EQ(contents(path), "a 1\n");
  clock.advance(1ms);
  EXPECT_EQ(contents(path), "a 3\n");
  // Nothing waits: nothing runs while the board is idle.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  // The pause is far longer than ten seconds, so the next update is written at once again, like
  // the very first.
  clock.advance(10min);
  file.update("a 4\n");
  EXPECT_EQ(contents(path), "a 4\n");
  ::umask(umaskBefore);

  struct stat status {};
  // With the umask of 077 an ordinary create would give 0600 at most. Finding 0644 shows that the
  // mode does not depend on the umask.
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  // No temporary file is left beside it.
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"pellora.prom"});
  EXPECT_TRUE(errors.empty());
}

TEST(MetricsFileTest, AFolderThatCannotBeWrittenIsReportedOnceAndNotTriedAgain) {
  TemporaryDirectory folder;
  const fs::path readOnly = fs::path(folder.path()) / "read-only";
  fs::create_directory(readOnly);
  // Read and execute without write: the folder can be listed and entered, but no entry can be
  // created in it.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path aFile = fs::path(folder.path()) / "a-file";
  // The unnamed stream closes at the end of the statement, so the file is complete on disk before
  // a case uses it as a folder.
  std::ofstream(aFile) << "not a folder";
  const struct {
    const char* name;
    fs::path path;
  } cases[] = {
      {"missing folder", fs::path(folder.path()) / "missing" / "pellora.prom"},
      {"read-only folder", readOnly / "pellora.prom"},
      {"a file in place of the folder", aFile / "pellora.prom"},
      {"a folder in place of the file", fs::path(folder.path())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path.parent_path() == readOnly && ::geteuid() == 0) {
      // A mode does not stop root.
      continue;
    }
    // A fresh clock and error list for each case, both declared before the file object so that
    // they outlive it.
    VirtualClock clock;
    std::vector<std::string> errors;
    MetricsFile file(c.path, [&](const std::string& line) { errors.push_back(line); });
    file.update("a 1\n");
    // An ASSERT, because the next check reads errors[0], which must exist.
    ASSERT_EQ(errors.size(), 1u);
    // Only the start of the line is fixed, up to and including the path; what follows may differ
    // from case to case.
    EXPECT_THAT(errors[0], ::testing::StartsWith("[Metrics] cannot write " + c.path.string()));
    EXPECT_TRUE(file.failed());
    // Each step of 30 s is well past the ten-second spacing, so the silence over these 150 s comes
    // from the failed state and not from an update still waiting its turn.
    for (int i = 0; i < 5; ++i) {
      clock.advance(30s);
      file.update("a 2\n");
    }
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
  // Nothing may have been created in the folder, not even a temporary file. When the tests run as
  // root its case was skipped, and it is empty anyway.
  fs::permissions(readOnly, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(readOnly));
}

TEST(MetricsFileTest, TheOptionNamesTheFileAndAnOptionWithoutAPathIsReported) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // nullopt means that no metrics file is set, which holds both without the option and when its
    // path is missing; `reported` tells the two apart.
    std::optional<fs::path> file;
    bool reported;
  } cases[] = {
      {"none", {"--kiosk"}, std::nullopt, false},
      {"separate",
       {"--kiosk", "--metrics-file", "/run/m/pellora.prom"},
       "/run/m/pellora.prom",
       false},
      {"joined", {"--metrics-file=/run/m/pellora.prom"}, "/run/m/pellora.prom", false},
      {"the last counts", {"--metrics-file=a.prom", "--metrics-file", "b.prom"}, "b.prom", false},
      {"no path at the end", {"--metrics-file"}, std::nullopt, true},
      {"empty", {"--metrics-file="}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> errors;
    const auto settings = MonitoringSettings::fromArguments(
        c.arguments, [&](const std::string& line) { errors.push_back(line); });
    EXPECT_EQ(settings.metricsFile, c.file);
    EXPECT_EQ(errors.size(), c.reported ? 1u : 0u);
  }
}

// The metrics' values by name, read from the text as a scraper does.
std::map<std::string, std::string> samples(const std::string& text) {
  // A line is split at its last blank, so labels stay part of the name:
  // `pellora_info{version="1.2.3"} 1` gives the key `pellora_info{version="1.2.3"}` and the value
  // "1". A name that occurs twice keeps its last value.
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto blank = line.rfind(' ');
    values[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return values;
}

TEST(MetricsTextTest, HoldsEveryMetricWithItsTypeAndValue) {
  BoardVitals::Values values;
  // Microseconds in, seconds with three decimals out: 1'765'000'000'250'000 becomes
  // "1765000000.250".
  values.startTime = async::DateTime::fromMicrosecondsSinceEpoch(1'765'000'000'250'000);
  values.signedIn = true;
  values.lastUpdate = async::DateTime::fromMicrosecondsSinceEpoch(1'765'000'100'000'000);
  values.stompConnects = 4;
  values.stompConnectFailures = 3;
  values.tokenRenewals = 2;
  values.tokenRenewalFailures = 1;
  values.broadcasts = 120;
  values.newlyReady = 40;
  values.announcementFailures = 5;
  const std::string text = metricsText(values, "1.2.3");
  // Comparing the whole map makes a missing metric fail, and an additional one too, so a new
  // metric has to be entered here. feedLive is not set above and is expected as "0".
  EXPECT_EQ(samples(text), (std::map<std::string, std::string>{
                               {"pellora_info{version=\"1.2.3\"}", "1"},
                               {"pellora_signed_in", "1"},
                               {"pellora_feed_live", "0"},
                               {"pellora_last_update_timestamp_seconds", "1765000100.000"},
                               {"pellora_start_time_seconds", "1765000000.250"},
                               {"pellora_stomp_connects_total", "4"},
                               {"pellora_stomp_connect_failures_total", "3"},
                               {"pellora_token_renewals_total", "2"},
                               {"pellora_token_renewal_failures_total", "1"},
                               {"pellora_broadcasts_total", "120"},
                               {"pellora_newly_ready_total", "40"},
                               {"pellora_announcement_failures_total", "5"},
                           }));
  // samples() skips the lines that start with '#', so the types are looked up in the raw text.
  EXPECT_THAT(text, ::testing::HasSubstr("# TYPE pellora_broadcasts_total counter\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("# TYPE pellora_feed_live gauge\n"));
  EXPECT_EQ(text.back(), '\n');
  // A board without any update yet still exports the metric, as zero. Were the line left out,
  // operator[] would give an empty string and the comparison would fail.
  values.lastUpdate.reset();
  EXPECT_EQ(samples(metricsText(values, "1.2.3"))["pellora_last_update_timestamp_seconds"],
            "0.000");
}

}  // namespace
}  // namespace pellora
