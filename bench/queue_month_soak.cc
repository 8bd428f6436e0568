// A month of the live feed on the virtual clock, over real loopback sockets: 30 days of
// broadcasts with tokens that live 150 s, so a renewal and a new connection every 30 s, and every
// hour one fault in turn: a dropped connection, a silent server (CONNECT never answered, or
// heart-beats offered and then silence), a stalled WebSocket handshake, a refused token, renewals
// refused for a while. Every broadcast sent after each recovery must arrive, no timer may be left
// once the channel is disposed, and the resident set and the open file descriptors are read after
// the first day and at the end. scripts/soak runs it optimised, and its first two days with the
// sanitizers.
//
// PELLORA_SOAK_DAYS=N (or PELLORA_SOAK_HOURS=N) runs that long instead, for trying changes out;
// PELLORA_SOAK_STOP=1 ends the process before the teardown, for a heap profiler;
// PELLORA_SOAK_START=2026-10-24T12:00:00 starts the virtual clock there (local time).
#include "async/date_time.h"
#include "async/sleep.h"
#include "completer.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/domain/auth_failure.h"
#include "features/queue_display/data/queue_display_remote_data_source.h"
#include "process_cpu.h"
#include "secret_store/secret_store.h"
#include "silent_auth_repository.h"
#include "stomp_test_server.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pellora::testing {
namespace {

using namespace std::chrono_literals;
using Server = StompTestServer;

// The renewal falls due 120 s before the expiry (AppConfig::tokenRefreshLead): every 30 s.
constexpr async::Duration kTokenLifetime = 150s;
constexpr async::Duration kRenewalPeriod = 30s;
// Sent after every new connection and after every refused renewal.
constexpr int kBroadcastsPerPeriod = 10;
// Refused renewals in a row before one is granted: the last try comes 30 s before the expiry.
constexpr int kRefusedRenewals = 3;
constexpr const char* kDestination = "/topic/restaurants/1004/queue-numbers";

int soakHours() {
  const char* hours = std::getenv("PELLORA_SOAK_HOURS");
  if (hours && std::atoi(hours) > 0) return std::atoi(hours);
  const char* days = std::getenv("PELLORA_SOAK_DAYS");
  return 24 * (days && std::atoi(days) > 0 ? std::atoi(days) : 30);
}

// Where the virtual clock starts: PELLORA_SOAK_START (local time, ISO 8601), or the tests' own
// start. With TZ, a month across a change of daylight saving time.
async::DateTime soakStart() {
  const char* start = std::getenv("PELLORA_SOAK_START");
  if (const auto parsed = start ? async::DateTime::parseIso8601(start) : std::nullopt) {
    return *parsed;
  }
  return async::DateTime::local(2026, 3, 14, 12, 0, 0);
}

std::string body(std::int64_t sequence) {
  return "{\"preparing\":[" + std::to_string(sequence + 1) + "," + std::to_string(sequence + 2) +
         "],\"ready\":[" + std::to_string(sequence) +
         "],\"newlyReadyNumber\":" + std::to_string(sequence) + "}";
}

double residentMegabytes() {
  const auto memory = bench::memoryOf(getpid());
  return memory ? static_cast<double>(memory->rssKb) / 1024.0 : 0.0;
}

// What malloc has handed out and not had back: growth here is memory held, not fragmentation.
double heapInUseMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count - 1;  // the directory being read
}

double seconds(async::Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The token store in memory, answering on a later turn of the main loop as the keyring does. Unlike
// the tests' in-memory store it keeps no record of the calls: a month of them would be the growth
// being measured.
class MonthStore : public secret_store::SecretStore {
 public:
  using Entries = std::map<std::string, std::string>;

  void seed(const std::string& key, std::string value) {
    entries_->insert_or_assign(key, std::move(value));
  }

  async::Task<void> write(std::string key, std::string value) override {
    return writeEntry(entries_, std::move(key), std::move(value));
  }
  async::Task<std::optional<std::string>> read(std::string key) override {
    return readEntry(entries_, std::move(key));
  }
  async::Task<void> remove(std::string key) override {
    return removeEntry(entries_, std::move(key));
  }
  async::Task<void> removeAll() override { return removeEntries(entries_); }

 private:
  static async::Task<void> writeEntry(std::shared_ptr<Entries> entries, std::string key,
                                      std::string value) {
    co_await async::nextTurn();
    entries->insert_or_assign(std::move(key), std::move(value));
  }
  static async::Task<std::optional<std::string>> readEntry(std::shared_ptr<Entries> entries,
                                                           std::string key) {
    co_await async::nextTurn();
    const auto found = entries->find(key);
    if (found == entries->end()) co_return std::nullopt;
    co_return found->second;
  }
  static async::Task<void> removeEntry(std::shared_ptr<Entries> entries, std::string key) {
    co_await async::nextTurn();
    entries->erase(key);
  }
  static async::Task<void> removeEntries(std::shared_ptr<Entries> entries) {
    co_await async::nextTurn();
    entries->clear();
  }

  std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

// Renewals that the soak answers by hand. Like the real repository it stores the new set before it
// reports success. It keeps only the renewals still waiting, and a count.
class MonthAuth : public SilentAuthRepository {
 public:
  explicit MonthAuth(std::shared_ptr<MonthStore> store) : store_(std::move(store)) {}

  std::size_t asked = 0;
  // Renewals asked for while another still waited: the channel must never do that.
  std::size_t overlapping = 0;
  std::string lastRefreshToken;

  bool waiting() const { return !pending_.empty(); }

  void succeed(const std::string& accessToken, const std::string& refreshToken,
               async::DateTime expiresAt) {
    store_->seed(std::string(SecureStorageService::accessTokenKey), accessToken);
    store_->seed(std::string(SecureStorageService::refreshTokenKey), refreshToken);
    store_->seed(std::string(SecureStorageService::expiryKey), expiresAt.toLocal().toIso8601());
    answer(Result<AuthTokensPtr>::success(
        std::make_shared<const AuthTokens>(accessToken, refreshToken, expiresAt, std::nullopt)));
  }
  void refuse() { answer(Result<AuthTokensPtr>::failure(TokenRefreshFailure::instance())); }
  void finishPending() {
    while (waiting()) refuse();
  }

  async::Task<Result<AuthTokensPtr>> refreshToken(std::string refreshToken) override {
    ++asked;
    if (waiting()) ++overlapping;
    lastRefreshToken = std::move(refreshToken);
    pending_.emplace_back();
    return pending_.back().wait();
  }

 private:
  void answer(Result<AuthTokensPtr> result) {
    // Taken out first: the answer runs the channel on, which may ask again at once.
    const auto renewal = std::move(pending_.front());
    pending_.pop_front();
    renewal.complete(std::move(result));
  }

  std::shared_ptr<MonthStore> store_;
  std::deque<Completer<Result<AuthTokensPtr>>> pending_;
};

enum Fault {
  droppedConnection,
  silentServer,
  stalledHandshake,
  refusedToken,
  refusedRenewals,
  kFaultKinds
};

constexpr std::array<const char*, kFaultKinds> kFaultNames = {
    "dropped connection", "silent server", "stalled WebSocket handshake", "refused token",
    "renewal refused 3 times"};

struct FaultRecord {
  std::size_t count = 0;
  async::Duration longestDown{};
  async::Duration totalDown{};
  std::size_t broadcastsAfter = 0;
};

#define SOAK_CHECK(condition, what)                                    \
  do {                                                                 \
    if (!(condition)) {                                                \
      return ::testing::AssertionFailure() << where() << ": " << what; \
    }                                                                  \
  } while (false)

#define SOAK_STEP(step)                               \
  do {                                                \
    if (auto result = (step); !result) return result; \
  } while (false)

class QueueMonthSoak : public ::testing::Test {
 protected:
  QueueMonthSoak() {
    store->seed(std::string(SecureStorageService::accessTokenKey), accessToken(0));
    store->seed(std::string(SecureStorageService::refreshTokenKey), refreshToken(0));
    store->seed(std::string(SecureStorageService::expiryKey),
                (clock.now() + kTokenLifetime).toLocal().toIso8601());
    channel = std::make_shared<QueueDisplayRemoteDataSource>(
        auth, std::make_shared<SecureStorageService>(store), server.url(),
        [this](const std::string& line) { onConsole(line); });
  }

  ~QueueMonthSoak() override {
    broadcastsListener.cancel();
    connectionListener.cancel();
    if (channel) channel->dispose();
    auth->finishPending();
    server.endStalledHandshakes();
    runUntil([this] { return server.connectionCount() == 0 || !server.isOpen(); }, 5s);
    pumpMainContext();
  }

  static std::string accessToken(std::size_t issue) {
    return "eyJhbGciOiJSUzI1NiJ9.bW9udGg.secret-access-" + std::to_string(issue);
  }
  static std::string refreshToken(std::size_t issue) {
    return "secret-refresh-" + std::to_string(issue);
  }

  void onConsole(const std::string& line) {
    ++consoleLines;
    if (line.find("secret-") != std::string::npos) ++linesWithAToken;
    if (line.rfind("[Queue] STOMP error: ", 0) == 0) ++refusals;
    if (line.find("STOMP connection time-out") != std::string::npos) ++timeOuts;
  }

  void watch() {
    broadcastsListener = channel->watchQueue().listen([this](const QueueBroadcast& broadcast) {
      if (broadcast.ready().size() != 1 || broadcast.ready()[0] != nextDelivered) ++outOfOrder;
      nextDelivered = broadcast.ready().empty() ? nextDelivered : broadcast.ready()[0] + 1;
      ++delivered;
    });
    connectionListener = channel->watchConnection().listen([this](const QueueConnectionState& s) {
      if (s.isLive()) {
        ++liveStarts;
      } else {
        ++liveEnds;
      }
    });
  }

  std::string where() const {
    return "at " + std::to_string(seconds(clock.elapsed())) + " s of virtual time, connection " +
           std::to_string(server.connectionCount() - 1);
  }

  bool allButLatestClosed() {
    for (; settled + 1 < server.connectionCount(); ++settled) {
      if (server.isOpen(settled)) return false;
    }
    return true;
  }

  // Lets the earlier connections finish closing and forgets them in the test server.
  ::testing::AssertionResult settle() {
    SOAK_CHECK(runUntil([this] { return allButLatestClosed(); }, 5s),
               "an earlier connection stays open");
    server.forgetClosed();
    return ::testing::AssertionSuccess();
  }

  // Until connection `connection` has subscribed, with the token issued last.
  ::testing::AssertionResult awaitSubscription(std::size_t connection) {
    SOAK_CHECK(runUntil(
                   [&] {
                     return connection < server.connectionCount() &&
                            !server.subscriptions(connection).empty();
                   },
                   5s),
               "no subscription on connection " << connection);
    // Socket traffic goes before idle work: the store's replies may still be waiting.
    pumpMainContext();
    SOAK_CHECK(channel->connectionState().isLive(), "subscribed but not live");
    const auto& frames = server.frames(connection);
    SOAK_CHECK(!frames.empty() &&
                   frames.front().header("Authorization") == "Bearer " + accessToken(issued),
               "connection " << connection << " did not use the token issued last");
    return ::testing::AssertionSuccess();
  }

  // Sends a batch on the live connection and waits until all of it has arrived, in order.
  ::testing::AssertionResult broadcastBatch(bool afterRecovery) {
    SOAK_STEP(settle());
    const std::size_t before = delivered;
    for (int i = 0; i < kBroadcastsPerPeriod; ++i) {
      SOAK_CHECK(server.publish(kDestination, body(nextPublished++)) == 1,
                 "the broadcast did not go to exactly one subscription");
    }
    published += kBroadcastsPerPeriod;
    SOAK_CHECK(runUntil([&] { return delivered == before + kBroadcastsPerPeriod; }, 30s),
               delivered - before << " of " << kBroadcastsPerPeriod << " broadcasts arrived");
    SOAK_CHECK(outOfOrder == 0, "a broadcast arrived out of order");
    if (afterRecovery) afterRecoveries += kBroadcastsPerPeriod;
    return ::testing::AssertionSuccess();
  }

  // Moves the clock to the next renewal, which must be asked for exactly then, with the refresh
  // token issued last.
  ::testing::AssertionResult reachRenewal() {
    const std::size_t before = auth->asked;
    const async::Duration wait = nextRenewalAt - clock.elapsed();
    SOAK_CHECK(wait >= async::Duration::zero(), "the renewal is overdue");
    if (wait > 1ms) {
      clock.advance(wait - 1ms);
      pumpMainContext();
      SOAK_CHECK(auth->asked == before, "renewal asked for early");
    }
    clock.advance(std::min<async::Duration>(wait, 1ms));
    pumpMainContext();
    SOAK_CHECK(auth->asked == before + 1, auth->asked - before << " renewals asked for, not one");
    SOAK_CHECK(auth->lastRefreshToken == refreshToken(issued), "not the refresh token issued last");
    return ::testing::AssertionSuccess();
  }

  // Grants the renewal waiting with a new set; the next one is due 30 s later.
  void grant() {
    ++issued;
    ++granted;
    auth->succeed(accessToken(issued), refreshToken(issued), clock.now() + kTokenLifetime);
    nextRenewalAt = clock.elapsed() + kRenewalPeriod;
  }

  void refuse() {
    auth->refuse();
    nextRenewalAt = clock.elapsed() + kRenewalPeriod;
  }

  // A renewal granted at its time, the new connection, a batch on it.
  ::testing::AssertionResult period() {
    SOAK_STEP(reachRenewal());
    const std::size_t next = server.connectionCount();
    grant();
    SOAK_STEP(awaitSubscription(next));
    return broadcastBatch(false);
  }

  // Moves the clock until the client opens its next connection after a close that the server
  // saw: 5 s after the close, which the client may see a little later, so in steps of a second
  // after the first 4 s.
  ::testing::AssertionResult reconnectAfterServerClose() {
    const std::size_t next = server.connectionCount();
    SOAK_CHECK(runUntil([&] { return !server.isOpen(next - 1); }, 5s), "the close did not end");
    clock.advance(4s);
    pumpMainContext();
    for (int step = 0; step < 5 && server.connectionCount() == next; ++step) {
      clock.advance(1s);
      pumpMainContext();
      runUntil([&] { return server.connectionCount() > next; }, 100ms);
    }
    SOAK_CHECK(server.connectionCount() > next, "no new connection");
    return ::testing::AssertionSuccess();
  }

  void recovered(Fault fault, async::Duration since) {
    auto& record = faults[fault];
    ++record.count;
    const async::Duration down = clock.elapsed() - since;
    record.longestDown = std::max(record.longestDown, down);
    record.totalDown += down;
    record.broadcastsAfter += kBroadcastsPerPeriod;
  }

  // The server ends the connection without a close frame; the client comes back 5 s later.
  ::testing::AssertionResult dropConnection() {
    const async::Duration start = clock.elapsed();
    const std::size_t next = server.connectionCount();
    server.drop();
    SOAK_CHECK(runUntil([&] { return !channel->connectionState().isLive(); }, 5s),
               "the drop went unnoticed");
    clock.advance(5s);
    SOAK_STEP(awaitSubscription(next));
    recovered(droppedConnection, start);
    return broadcastBatch(true);
  }

  // A connection made for a renewal whose CONNECT gets no answer: the 30 s time-out gives it up,
  // at the moment the next renewal falls due, and that renewal's connection is answered.
  ::testing::AssertionResult connectNeverAnswered() {
    SOAK_STEP(reachRenewal());
    const async::Duration start = clock.elapsed();
    server.setConnectReply(Server::ConnectReply::none);
    const std::size_t stalled = server.connectionCount();
    const std::size_t timeOutsBefore = timeOuts;
    grant();
    SOAK_CHECK(
        runUntil(
            [&] { return server.connectionCount() > stalled && !server.frames(stalled).empty(); },
            5s),
        "no CONNECT");
    server.setConnectReply(Server::ConnectReply::connected);
    SOAK_STEP(reachRenewal());
    SOAK_CHECK(timeOuts == timeOutsBefore + 1, "no time-out after 30 s");
    grant();
    SOAK_STEP(awaitSubscription(stalled + 1));
    recovered(silentServer, start);
    return broadcastBatch(true);
  }

  // A connection that offers heart-beats and then falls silent: checked every 5 s, it is given up
  // after more than 10 s without a byte, and the client comes back 5 s later.
  ::testing::AssertionResult heartBeatsThenSilence() {
    SOAK_STEP(reachRenewal());
    server.setConnectedHeaders({{"version", "1.2"}, {"heart-beat", "5000,5000"}});
    const std::size_t silent = server.connectionCount();
    grant();
    SOAK_STEP(awaitSubscription(silent));
    server.setConnectedHeaders(
        {{"version", "1.2"}, {"heart-beat", "0,0"}, {"server", "pellora-test/1"}});
    SOAK_STEP(broadcastBatch(false));
    const async::Duration start = clock.elapsed();
    server.goSilent(silent);
    clock.advance(15s - 1ms);
    pumpMainContext();
    SOAK_CHECK(channel->connectionState().isLive(), "given up before 15 s of silence");
    clock.advance(1ms);
    pumpMainContext();
    SOAK_CHECK(!channel->connectionState().isLive(), "silence went unnoticed for 15 s");
    clock.advance(5s);
    SOAK_STEP(awaitSubscription(silent + 1));
    recovered(silentServer, start);
    return broadcastBatch(true);
  }

  // A handshake that is never answered, for a renewal's connection (the time-out gives it up as
  // the next renewal falls due) or after a dropped connection (the next renewal replaces it
  // before its time-out).
  ::testing::AssertionResult stalledHandshakeAt(bool atRenewal) {
    const std::size_t stalledBefore = server.stalledHandshakeCount();
    const std::size_t timeOutsBefore = timeOuts;
    async::Duration start{};
    if (atRenewal) {
      SOAK_STEP(reachRenewal());
      start = clock.elapsed();
      server.stallHandshakes();
      grant();
    } else {
      start = clock.elapsed();
      server.stallHandshakes();
      server.drop();
      SOAK_CHECK(runUntil([&] { return !channel->connectionState().isLive(); }, 5s),
                 "the drop went unnoticed");
      clock.advance(5s);
    }
    SOAK_CHECK(runUntil([&] { return server.stalledHandshakeCount() == stalledBefore + 1; }, 5s),
               "no handshake arrived");
    server.acceptHandshakes();
    const std::size_t next = server.connectionCount();
    SOAK_STEP(reachRenewal());
    SOAK_CHECK(timeOuts == timeOutsBefore + (atRenewal ? 1 : 0),
               (atRenewal ? "no time-out after 30 s" : "timed out before its 30 s"));
    grant();
    SOAK_STEP(awaitSubscription(next));
    server.endStalledHandshakes();
    recovered(stalledHandshake, start);
    return broadcastBatch(true);
  }

  // The queue service refuses the token: three ERROR frames in answer to CONNECT, and the board
  // renews at once instead of waiting for the renewal's time.
  ::testing::AssertionResult refuseToken() {
    const async::Duration start = clock.elapsed();
    const std::size_t askedBefore = auth->asked;
    const std::size_t refusalsBefore = refusals;
    server.setConnectReply(Server::ConnectReply::error);
    server.close(1000);
    for (int refusal = 1; refusal <= 3; ++refusal) {
      SOAK_STEP(reconnectAfterServerClose());
      SOAK_CHECK(runUntil([&] { return refusals == refusalsBefore + refusal; }, 5s),
                 "refusal " << refusal << " did not arrive");
    }
    SOAK_CHECK(runUntil([&] { return auth->asked == askedBefore + 1; }, 5s),
               "no renewal after three refusals");
    SOAK_CHECK(clock.elapsed() < nextRenewalAt, "the renewal was due anyway");
    SOAK_CHECK(auth->lastRefreshToken == refreshToken(issued), "not the refresh token issued last");
    server.setConnectReply(Server::ConnectReply::connected);
    const std::size_t next = server.connectionCount();
    grant();
    SOAK_STEP(awaitSubscription(next));
    recovered(refusedToken, start);
    return broadcastBatch(true);
  }

  // The identity provider refuses three renewals, 30 s apart, then grants one: the connection
  // stays and carries broadcasts meanwhile.
  ::testing::AssertionResult refuseRenewals() {
    const std::size_t connection = server.connectionCount() - 1;
    for (int refusal = 0; refusal < kRefusedRenewals; ++refusal) {
      SOAK_STEP(reachRenewal());
      refuse();
      SOAK_STEP(broadcastBatch(false));
      SOAK_CHECK(server.connectionCount() == connection + 1 && server.isOpen(connection),
                 "a refused renewal ended the connection");
    }
    SOAK_STEP(reachRenewal());
    const async::Duration start = clock.elapsed();
    grant();
    SOAK_STEP(awaitSubscription(connection + 1));
    recovered(refusedRenewals, start);
    return broadcastBatch(true);
  }

  ::testing::AssertionResult fault(std::size_t hour) {
    const auto kind = static_cast<Fault>(hour % kFaultKinds);
    // The second form of a fault every other time it comes round.
    const bool second = (hour / kFaultKinds) % 2 == 1;
    switch (kind) {
      case droppedConnection:
        return dropConnection();
      case silentServer:
        return second ? heartBeatsThenSilence() : connectNeverAnswered();
      case stalledHandshake:
        return stalledHandshakeAt(!second);
      case refusedToken:
        return refuseToken();
      case refusedRenewals:
        return refuseRenewals();
      case kFaultKinds:
        break;
    }
    return ::testing::AssertionFailure() << "no such fault";
  }

  // Open descriptors once the closing sockets are done: read until two readings 100 ms apart
  // agree.
  std::size_t settledDescriptors() {
    std::size_t last = openDescriptors();
    for (int i = 0; i < 20; ++i) {
      runUntil([] { return false; }, 100ms);
      const std::size_t now = openDescriptors();
      if (now == last) break;
      last = now;
    }
    return last;
  }

  VirtualClock clock{soakStart()};
  Server server;
  std::shared_ptr<MonthStore> store = std::make_shared<MonthStore>();
  std::shared_ptr<MonthAuth> auth = std::make_shared<MonthAuth>(store);
  std::shared_ptr<QueueDisplayRemoteDataSource> channel;
  async::StreamSubscription broadcastsListener;
  async::StreamSubscription connectionListener;

  std::size_t settled = 0;
  std::size_t issued = 0;
  std::size_t granted = 0;
  async::Duration nextRenewalAt{};
  std::int64_t nextPublished = 0;
  std::int64_t nextDelivered = 0;
  std::size_t published = 0;
  std::size_t delivered = 0;
  std::size_t afterRecoveries = 0;
  std::size_t outOfOrder = 0;
  std::size_t liveStarts = 0;
  std::size_t liveEnds = 0;
  std::size_t consoleLines = 0;
  std::size_t linesWithAToken = 0;
  std::size_t refusals = 0;
  std::size_t timeOuts = 0;
  std::array<FaultRecord, kFaultKinds> faults{};
};

TEST_F(QueueMonthSoak, AMonthOfRenewalsEveryThirtySecondsAndHourlyFaultsLeavesNothingBehind) {
  const int hours = soakHours();
  const auto realStart = std::chrono::steady_clock::now();
  const auto realSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  };
  watch();
  ASSERT_TRUE(awaitSubscription(0));
  nextRenewalAt = clock.elapsed() + kRenewalPeriod;
  ASSERT_TRUE(broadcastBatch(false));

  double rssDayOne = 0;
  std::size_t fdsDayOne = 0;
  std::printf(
      "\n| day | renewals asked | connections | broadcasts | RSS MB | heap MB (main arena) | fds | "
      "timers | real s |\n|---|---|---|---|---|---|---|---|---|\n");
  for (int hour = 0; hour < hours; ++hour) {
    const async::Duration hourEnd = std::chrono::hours(hour + 1);
    ASSERT_TRUE(fault(static_cast<std::size_t>(hour))) << "hour " << hour;
    while (nextRenewalAt < hourEnd) ASSERT_TRUE(period()) << "hour " << hour;
    if (hour % 24 != 23) continue;

    ASSERT_TRUE(settle());
    const std::size_t fds = settledDescriptors();
    const double rss = residentMegabytes();
    // Only the renewal's timer is live between renewals on a connection without heart-beats.
    EXPECT_EQ(clock.pendingTimers(), 1u) << "day " << hour / 24 + 1;
    if (hour == 23) {
      rssDayOne = rss;
      fdsDayOne = fds;
    }
    std::printf("| %d | %zu | %zu | %zu | %.1f | %.1f | %zu | %zu | %.0f |\n", hour / 24 + 1,
                auth->asked, server.connectionCount(), delivered, rss, heapInUseMegabytes(), fds,
                clock.pendingTimers(), realSeconds());
    std::fflush(stdout);
  }
  const double rssEnd = residentMegabytes();
  const std::size_t fdsEnd = settledDescriptors();
  const double realEnd = realSeconds();
  const std::size_t connections = server.connectionCount();

  // For a heap profiler: what is still held here is what the month left.
  if (std::getenv("PELLORA_SOAK_STOP")) std::exit(0);
  broadcastsListener.cancel();
  connectionListener.cancel();
  channel->dispose();
  ASSERT_TRUE(runUntil([&] { return allButLatestClosed() && !server.isOpen(); }, 5s));
  pumpMainContext();
  EXPECT_EQ(clock.pendingTimers(), 0u) << "timers left behind";
  EXPECT_EQ(delivered, published);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(auth->overlapping, 0u) << "two renewals at once";
  EXPECT_EQ(linesWithAToken, 0u) << "a console line holds a token";
  if (hours >= 24) {
    EXPECT_EQ(fdsEnd, fdsDayOne) << "open file descriptors grew after the first day";
  }

  std::printf(
      "\n| fault | times | longest down (virtual s) | mean down s | broadcasts after "
      "recovery, all delivered |\n|---|---|---|---|---|\n");
  for (std::size_t kind = 0; kind < kFaultKinds; ++kind) {
    const auto& record = faults[kind];
    std::printf("| %s | %zu | %.1f | %.1f | %zu |\n", kFaultNames[kind], record.count,
                seconds(record.longestDown),
                record.count ? seconds(record.totalDown) / static_cast<double>(record.count) : 0.0,
                record.broadcastsAfter);
  }
  std::printf(
      "\n| hours | renewals asked | granted | connections | broadcasts | after recoveries | "
      "console "
      "lines | RSS day 1 MB | RSS end MB | growth MB | fds day 1 | fds end | real s | renewals/s "
      "|\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n| %d | %zu | %zu | %zu | %zu "
      "| "
      "%zu | %zu | %.1f | %.1f | %.2f | %zu | %zu | %.0f | %.0f |\n",
      hours, auth->asked, granted, connections, delivered, afterRecoveries, consoleLines, rssDayOne,
      rssEnd, rssEnd - rssDayOne, fdsDayOne, fdsEnd, realEnd,
      static_cast<double>(auth->asked) / realEnd);
}

}  // namespace
}  // namespace pellora::testing
