// A board as a fleet's operators see it: its state in the status line that systemd keeps
// (STATUS= on a socket where systemd's would be) and its metrics file read through Debian's
// prometheus-node-exporter, whose textfile collector the test points at the board's folder. The
// board is signed in against pellora-devserver; the service stops and comes back, then the
// identity provider ends the session. The board and the server run on one sped-up clock.
#include "core/storage/secure_storage_service.h"
#include "node_exporter.h"
#include "notify_socket.h"
#include "run_task.h"
#include "secret_store/desktop_secret_store.h"
#include "sped_up_board_test.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace pellora::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class BoardFleetTest : public SpedUpBoardTest {
 protected:
  void SetUp() override {
    SpedUpBoardTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(NodeExporter::installed())
        << NodeExporter::executable
        << " is missing: scripts/setup installs the Debian package prometheus-node-exporter";
  }

  // The status lines systemd has received, without "STATUS=".
  std::vector<std::string> statusLines() const {
    std::vector<std::string> lines;
    for (const auto& message : systemd_.messages()) {
      if (message.rfind("STATUS=", 0) == 0) lines.push_back(message.substr(7));
    }
    return lines;
  }
  bool statusSeen(const std::string& line) {
    return runUntil([&] { return std::ranges::count(statusLines(), line) > 0; }, serverLimit);
  }
  bool statusNow(const std::string& line) {
    return runUntil([&] { return !statusLines().empty() && statusLines().back() == line; },
                    serverLimit);
  }
  // Scrapes until the board's `metric` has `value`; every scrape is kept in `scrapes_`.
  bool scraped(const std::string& metric, double value) {
    return runUntil(
        [&] {
          const auto text = exporter_->scrape();
          if (!text) return false;
          scrapes_.push_back(*text);
          const auto samples = NodeExporter::samples(*text);
          const auto found = samples.find(metric);
          return found != samples.end() && found->second == value;
        },
        serverLimit);
  }

  NotifySocket systemd_;
  TemporaryDirectory textfiles_{"pellora-e2e-textfiles-XXXXXX"};
  std::unique_ptr<NodeExporter> exporter_;
  std::vector<std::string> scrapes_;
};

TEST_F(BoardFleetTest, OperatorsSeeTheBoardInSystemdAndThroughNodeExporterWithoutASecret) {
  ASSERT_TRUE(systemd_.bound());
  exporter_ = std::make_unique<NodeExporter>(textfiles_.path());
  ASSERT_TRUE(exporter_->waitUntilServing(serverLimit)) << exporter_->process().errorOutput();
  ASSERT_NO_FATAL_FAILURE(startServer());
  const std::string metricsFile = (std::filesystem::path(textfiles_.path()) / "pellora.prom");
  auto board =
      startBoard({"--metrics-file", metricsFile}, {{"NOTIFY_SOCKET", systemd_.path().string()}});
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  ProgramProcess& program = *board.program;
  publish("/orders", R"({"number": 7})");
  ASSERT_TRUE(waitForBoard(program, "preparing=[7] ready=[]")) << program.errorOutput();

  EXPECT_TRUE(statusSeen("Waiting for approval"));
  EXPECT_TRUE(statusNow("Signed in, live"));
  EXPECT_TRUE(scraped("pellora_feed_live", 1));
  EXPECT_TRUE(scraped("pellora_signed_in", 1));
  EXPECT_TRUE(scraped("pellora_broadcasts_total", 1));

  // The queue service goes away: the fleet's monitoring sees the feed fall.
  stopServer();
  EXPECT_TRUE(scraped("pellora_feed_live", 0));
  EXPECT_TRUE(runUntil(
      [&] {
        static const std::regex lost(
            "Connection lost since [0-2][0-9]:[0-5][0-9], last update [0-2][0-9]:[0-5][0-9]");
        return !statusLines().empty() && std::regex_match(statusLines().back(), lost);
      },
      serverLimit))
      << (statusLines().empty() ? "" : statusLines().back());

  // ...and rise when the service is back.
  ASSERT_NO_FATAL_FAILURE(startServer());
  EXPECT_TRUE(scraped("pellora_feed_live", 1));
  EXPECT_TRUE(statusNow("Signed in, live"));

  // What the board holds, to look for it below.
  SecureStorageService storage(secret_store::desktopSecretStore());
  std::vector<std::string> secrets;
  for (const auto& token :
       {runTask(storage.readAccessToken()), runTask(storage.readRefreshToken())}) {
    ASSERT_TRUE(token.has_value());
    secrets.push_back(*token);
  }
  const auto codeAt = verificationAddress_.find("user_code=");
  ASSERT_NE(codeAt, std::string::npos);
  secrets.push_back(verificationAddress_.substr(codeAt + 10));

  // The identity provider ends the session.
  const auto ended = server_->control("/sessions/end");
  ASSERT_EQ(ended.status, 200u) << ended.body;
  EXPECT_TRUE(statusSeen("Signed out: session ended by the identity provider"));
  EXPECT_TRUE(scraped("pellora_signed_in", 0));
  EXPECT_TRUE(statusNow("Waiting for approval"));

  // The collector read every version of the file whole.
  const auto last = exporter_->scrape();
  ASSERT_TRUE(last);
  EXPECT_EQ(
      NodeExporter::samples(*last, "node_textfile_scrape_error")["node_textfile_scrape_error"], 0);
  std::ifstream file(metricsFile);
  std::stringstream written;
  written << file.rdbuf();
  for (const auto& secret : secrets) {
    ASSERT_GE(secret.size(), 6u);
    for (const auto& message : systemd_.messages()) {
      EXPECT_THAT(message, Not(HasSubstr(secret))) << "a token or code in a status line";
    }
    for (const auto& text : scrapes_) {
      EXPECT_THAT(text, Not(HasSubstr(secret))) << "a token or code in the metrics";
    }
    EXPECT_THAT(written.str(), Not(HasSubstr(secret)));
  }
  closeBoard(board);
  EXPECT_THAT(program.errorOutput(), Not(HasSubstr("[Metrics]")));
}

}  // namespace
}  // namespace pellora::testing
