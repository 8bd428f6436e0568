#pragma once

#include "async/clock.h"
#include "async/stream.h"
#include "async/task.h"
#include "core/config/app_config.h"
#include "core/monitoring/board_vitals.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/domain/auth_repository.h"
#include "features/queue_display/domain/queue_broadcast.h"
#include "features/queue_display/domain/queue_connection_state.h"
#include "stomp/reconnect_backoff.h"
#include "stomp/stomp_client.h"
#include "stomp/stomp_frame.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellora {

// The waits between the queue channel's reconnects; the defaults are the board's own.
struct QueueChannelReconnects {
  // 0: every reconnect after `AppConfig::stompReconnectDelay`, without backoff.
  std::chrono::milliseconds longest = AppConfig::stompLongestReconnectDelay;
  // Numbers in [0, 1) for the drawn waits; empty: the process's own generator.
  stomp::ReconnectBackoff::Random random;
};

// The queue channel: one STOMP session to the queue service, authenticated with the stored access
// token, subscribed to the restaurant's queue topic. Each MESSAGE becomes a QueueBroadcast on the
// stream. Shortly before the token expires it renews the tokens and reconnects with the new one.
//
// Owned through std::shared_ptr and reused for every board: each watchQueue starts a new stream,
// each dispose (also run when the stream's last listener cancels) ends it. Asynchronous steps hold
// the channel weakly and stop once the stream they work for is gone.
//
// The only output is a console line per socket or STOMP error and per undecodable message; the
// STOMP client logs nothing, so no token ever reaches the console.
class QueueDisplayRemoteDataSource
    : public std::enable_shared_from_this<QueueDisplayRemoteDataSource> {
 public:
  // Receives each diagnostic line, without its line feed.
  using ConsoleLine = std::function<void(const std::string& line)>;

  // Writes the line to standard error.
  static void printToConsole(const std::string& line);

  // The socket address, the console and the reconnects are there for tests and benchmarks.
  QueueDisplayRemoteDataSource(std::shared_ptr<AuthRepository> authRepository,
                               std::shared_ptr<SecureStorageService> tokenStore,
                               std::string socketUrl = std::string(AppConfig::queueSocketUrl),
                               ConsoleLine console = printToConsole,
                               QueueChannelReconnects reconnects = {});
  ~QueueDisplayRemoteDataSource();
  QueueDisplayRemoteDataSource(const QueueDisplayRemoteDataSource&) = delete;
  QueueDisplayRemoteDataSource& operator=(const QueueDisplayRemoteDataSource&) = delete;

  // Starts watching `AppConfig::restaurantId` and gives the stream of its broadcasts. A channel
  // that is already watching ends its earlier stream first.
  async::Stream<QueueBroadcast> watchQueue();
  // Stops the renewal, deactivates the STOMP client (DISCONNECT when connected) and closes the
  // stream. Nothing happens when not watching.
  void dispose();

  // Counts connection attempts, renewals and broadcasts into `vitals` from now on.
  void reportTo(std::shared_ptr<BoardVitals> vitals) { vitals_ = std::move(vitals); }

  // Whether the feed is live, and every change of it. Not live while not watching.
  const QueueConnectionState& connectionState() const { return connectionState_; }
  async::Stream<QueueConnectionState> watchConnection() const {
    return connectionChanges_.stream();
  }

 private:
  // `generation` names the stream the step works for; `afterRenewal` says that the stored tokens
  // were just renewed.
  async::Task<void> _connect(std::uint64_t generation, bool afterRenewal);
  void _onConnect();
  void _onMessage(const stomp::StompFrame& message);
  void _onStompError(const stomp::StompFrame& error);
  async::Task<void> _scheduleTokenRefresh(std::uint64_t generation, bool afterRenewal);
  async::Task<void> _refreshAndReconnect();
  // The queue service refused the token three times in a row: renews it at once.
  async::Task<void> _renewRefusedToken(std::uint64_t generation);

  stomp::StompConfig _stompConfig(const std::string& accessToken);
  void _retryRenewalLater();
  bool _isWatching(std::uint64_t generation) const { return stream_ && generation == generation_; }
  void _setConnectionState(QueueConnectionState state);
  // The feed stopped being live (a close, a replaced client, the end of watching).
  void _feedStopped();

  std::shared_ptr<AuthRepository> authRepository_;
  std::shared_ptr<SecureStorageService> tokenStore_;
  std::string socketUrl_;
  ConsoleLine console_;
  QueueChannelReconnects reconnects_;
  std::shared_ptr<BoardVitals> vitals_;

  std::shared_ptr<stomp::StompClient> stompClient_;
  // The next renewal, or the wait before a refused one is tried again: never both.
  async::Timer refreshTimer_;
  std::optional<std::int64_t> restaurant_;
  std::optional<async::StreamController<QueueBroadcast>> stream_;
  // Moves on with every watchQueue, so a step of an earlier stream cannot act for a later one.
  std::uint64_t generation_ = 0;
  // True while a renewal waits for the identity provider. Refresh tokens may be rotated, so a
  // second renewal with the same refresh token must never run beside it.
  bool renewing_ = false;

  QueueConnectionState connectionState_;
  async::StreamController<QueueConnectionState> connectionChanges_;
  // ERROR frames that answered CONNECT since the last CONNECTED or the last new client.
  int refusedConnects_ = 0;
  // A renewal for a refused token was made in this renewal period; the next scheduled renewal
  // allows another one. Bounds the renewals when the service refuses every token.
  bool refusalRenewalUsed_ = false;
};

}  // namespace pellora
