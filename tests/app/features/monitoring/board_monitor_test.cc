// What systemd and the metrics file hear from a board through its life: the real provider graph
// with the real sign-in controller, the real queue channel against a STOMP server on 127.0.0.1,
// STATUS= on a real datagram socket named in NOTIFY_SOCKET (as systemd's), and the metrics file
// in a folder of the test's own. The channel's timers run on a virtual clock.
#include "core/monitoring/board_vitals_provider.h"
#include "core/storage/secure_storage_service.h"
#include "e2e/notify_socket.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/monitoring/presentation/board_monitor_provider.h"
#include "features/queue_display/data/queue_display_remote_data_source_provider.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "file_fixtures.h"
#include "run_task.h"
#include "secret_store/in_memory_secret_store.h"
#include "silent_auth_repository.h"
#include "stomp_test_server.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;
using Server = pellora::testing::StompTestServer;

const std::string kDestination = "/topic/restaurants/1004/queue-numbers";

// A stored session that the restore finds.
class StoredSessionRepository : public pellora::testing::SilentAuthRepository {
 public:
  async::Task<Result<std::optional<AuthTokensPtr>>> getStoredTokens() override {
    co_return Result<std::optional<AuthTokensPtr>>::success(std::make_shared<const AuthTokens>(
        "secret-access", "secret-refresh", async::clock().now() + 1h, "secret-id"));
  }
};

class BoardMonitorTest : public ::testing::Test {
 protected:
  BoardMonitorTest() {
    setenv("NOTIFY_SOCKET", systemd_.path().c_str(), 1);
    store_->seed("auth_access_token", "secret-access");
    store_->seed("auth_refresh_token", "secret-refresh");
    store_->seed("auth_expiry", (clock_.now() + 1h).toIso8601());
    auto channel = std::make_shared<QueueDisplayRemoteDataSource>(
        repository_, std::make_shared<SecureStorageService>(store_), server_.url(),
        [](const std::string&) {}, QueueChannelReconnects{.random = [] { return 0.0; }});
    auto vitals = std::make_shared<BoardVitals>();
    channel->reportTo(vitals);
    auto settings = std::make_shared<MonitoringSettings>();
    settings->metricsFile = metricsPath_;
    settings->metricsError = [this](const std::string& line) { errors_.push_back(line); };
    container_ = std::make_unique<providers::ProviderContainer>(std::vector<providers::Override>{
        authRepositoryProvider.overrideWithValue(repository_),
        queueDisplayRemoteDataSourceProvider.overrideWithValue(channel),
        boardVitalsProvider.overrideWithValue(vitals),
        monitoringSettingsProvider.overrideWithValue(settings)});
  }
  ~BoardMonitorTest() override {
    board_.close();
    if (container_) container_.reset();
    runUntil([this] { return server_.connectionCount() == 0 || !server_.isOpen(); }, 2s);
    unsetenv("NOTIFY_SOCKET");
  }

  // The status lines systemd has received, without "STATUS=".
  std::vector<std::string> statusLines() {
    pellora::testing::pumpMainContext();
    std::vector<std::string> lines;
    for (const auto& message : systemd_.messages()) {
      if (message.rfind("STATUS=", 0) == 0) lines.push_back(message.substr(7));
    }
    return lines;
  }
  bool statusIs(const std::string& line) {
    return runUntil([&] { return !statusLines().empty() && statusLines().back() == line; }, 2s);
  }
  std::string metrics() const {
    std::ifstream in(metricsPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Advances a second at a time, giving the sockets real time after each, until `done` holds.
  bool secondsUntil(const std::function<bool()>& done, int limit = 40) {
    for (int second = 0; second < limit; ++second) {
      if (runUntil(done, 50ms)) return true;
      clock_.advance(1s);
    }
    return done();
  }

  pellora::testing::VirtualClock clock_{async::DateTime::local(2026, 3, 14, 12, 0, 0)};
  pellora::testing::NotifySocket systemd_;
  pellora::testing::TemporaryDirectory folder_;
  std::filesystem::path metricsPath_ = std::filesystem::path(folder_.path()) / "pellora.prom";
  std::vector<std::string> errors_;
  Server server_;
  std::shared_ptr<secret_store::InMemorySecretStore> store_ =
      std::make_shared<secret_store::InMemorySecretStore>();
  std::shared_ptr<StoredSessionRepository> repository_ =
      std::make_shared<StoredSessionRepository>();
  std::unique_ptr<providers::ProviderContainer> container_;
  providers::ProviderSubscription board_;
};

TEST_F(BoardMonitorTest, TellsSystemdEachChangeOfWhatTheBoardShowsAndKeepsTheMetrics) {
  ASSERT_TRUE(systemd_.bound());
  container_->read(boardMonitorProvider);
  pellora::testing::runTask(container_->notifier(authProvider)->initialize());
  // The board screen subscribes, as the router shows it for a signed-in board.
  board_ = container_->listen(queueDisplayProvider,
                              [](const QueueDisplayState&, const QueueDisplayState&) {});
  ASSERT_TRUE(
      runUntil([&] { return server_.connectionCount() > 0 && !server_.subscriptions().empty(); }));
  ASSERT_TRUE(statusIs("Signed in, live"));

  clock_.advance(2min);
  server_.publish(kDestination, R"({"preparing":[4],"ready":[2],"newlyReadyNumber":2})");
  ASSERT_TRUE(
      runUntil([&] { return container_->read(boardVitalsProvider)->values().broadcasts == 1; }));
  clock_.advance(3min);
  EXPECT_THAT(metrics(), ::testing::HasSubstr("\npellora_feed_live 1\n"));

  // The service goes away at 12:05 and refuses the board for a while.
  server_.refuseHandshakes(503);
  server_.drop();
  ASSERT_TRUE(runUntil([&] { return !container_->read(boardVitalsProvider)->values().feedLive; }));
  // As on the board's screen: a break of a few seconds is no news.
  clock_.advance(14s);
  EXPECT_EQ(statusLines().back(), "Signed in, live");
  clock_.advance(1s);
  EXPECT_TRUE(statusIs("Connection lost since 12:05, last update 12:02"));
  EXPECT_THAT(metrics(), ::testing::HasSubstr("\npellora_feed_live 0\n"));

  server_.acceptHandshakes();
  ASSERT_TRUE(
      secondsUntil([&] { return server_.isOpen() && server_.subscriptions().size() == 1; }));
  EXPECT_TRUE(statusIs("Signed in, live"));

  // The identity provider ends the session: said as such, not as a sign-out on the board.
  repository_->endSession();
  EXPECT_TRUE(statusIs("Signed out: session ended by the identity provider"));
  clock_.advance(10s);
  const std::string written = metrics();
  EXPECT_THAT(written, ::testing::HasSubstr("\npellora_signed_in 0\n"));
  EXPECT_THAT(written, ::testing::HasSubstr("\npellora_broadcasts_total 1\n"));
  EXPECT_THAT(written, ::testing::HasSubstr("\npellora_newly_ready_total 1\n"));
  EXPECT_THAT(written, ::testing::HasSubstr("\npellora_stomp_connects_total "));

  EXPECT_EQ(statusLines(), (std::vector<std::string>{
                               "Starting",
                               "Starting: restoring the stored session",
                               "Signed in, connecting",
                               "Signed in, live",
                               "Connection lost since 12:05, last update 12:02",
                               "Signed in, live",
                               "Signed out: session ended by the identity provider",
                           }));
  for (const auto& message : systemd_.messages()) {
    EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr("secret"))) << "a token to systemd";
  }
  EXPECT_THAT(written, ::testing::Not(::testing::HasSubstr("secret")));
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace pellora
