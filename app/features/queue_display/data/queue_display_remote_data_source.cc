#include "features/queue_display/data/queue_display_remote_data_source.h"

#include "async/alive.h"

#include <fmt/format.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace pellora {
namespace {

using Self = QueueDisplayRemoteDataSource;

// A renewal that has just succeeded must leave the new token this long at least; otherwise a
// token that lives about as long as the renewal lead would be renewed again at once, over and
// over, each time with a new connection.
constexpr AppConfig::Seconds kShortestRenewalGap{30};

// ERROR frames in a row in answer to CONNECT before the token is taken for refused: one may be
// a passing fault of the service, three with the same token are not.
constexpr int kRefusalsBeforeRenewal = 3;

// When the next renewal is due, counted from `now`.
async::Duration refreshDelay(std::optional<async::DateTime> expiry, async::DateTime now,
                             bool afterRenewal) {
  if (!expiry) return AppConfig::tokenRefreshFallbackDelay;
  const async::Duration remaining = *expiry - now;
  async::Duration delay = remaining - AppConfig::tokenRefreshLead;
  if (afterRenewal && delay < kShortestRenewalGap) delay = remaining / 2;
  return std::max(delay, async::Duration::zero());
}

// The stored expiry; none when there is none or the store cannot be read. Holds the store itself,
// so it needs nothing of the channel after its wait.
async::Task<std::optional<async::DateTime>> storedExpiry(
    std::shared_ptr<SecureStorageService> tokenStore) {
  try {
    auto stored = co_await tokenStore->readExpiry();
    co_return stored;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace

void QueueDisplayRemoteDataSource::printToConsole(const std::string& line) {
  g_printerr("%s\n", line.c_str());
}

QueueDisplayRemoteDataSource::QueueDisplayRemoteDataSource(
    std::shared_ptr<AuthRepository> authRepository,
    std::shared_ptr<SecureStorageService> tokenStore, std::string socketUrl, ConsoleLine console,
    QueueChannelReconnects reconnects)
    : authRepository_(std::move(authRepository)),
      tokenStore_(std::move(tokenStore)),
      socketUrl_(std::move(socketUrl)),
      console_(std::move(console)),
      reconnects_(std::move(reconnects)) {}

QueueDisplayRemoteDataSource::~QueueDisplayRemoteDataSource() {
  // A graceful end (DISCONNECT) rather than the client's abrupt close on destruction.
  if (stompClient_) stompClient_->deactivate();
}

async::Stream<QueueBroadcast> QueueDisplayRemoteDataSource::watchQueue() {
  if (stream_) dispose();
  restaurant_ = AppConfig::restaurantId;
  const std::uint64_t generation = ++generation_;
  refusedConnects_ = 0;
  _setConnectionState(QueueConnectionState::reconnecting(std::nullopt, async::clock().elapsed()));
  const std::weak_ptr<Self> weak = weak_from_this();
  stream_.emplace(nullptr, [weak, generation] {
    // Only this stream's own end counts: a later watchQueue has listeners of its own.
    if (const auto self = weak.lock(); self && self->_isWatching(generation)) self->dispose();
  });
  async::spawn(_connect(generation, false));
  return stream_->stream();
}

void QueueDisplayRemoteDataSource::dispose() {
  _feedStopped();
  refreshTimer_.cancel();
  if (auto client = std::exchange(stompClient_, nullptr)) client->deactivate();
  // Taken out first: closing runs listeners, which may already watch again.
  if (auto stream = std::exchange(stream_, std::nullopt)) stream->close();
}

async::Task<void> QueueDisplayRemoteDataSource::_connect(std::uint64_t generation,
                                                         bool afterRenewal) {
  const std::weak_ptr<Self> weak = weak_from_this();
  const auto tokenStore = tokenStore_;
  std::optional<std::string> accessToken;
  try {
    auto stored = co_await tokenStore->readAccessToken();
    accessToken = std::move(stored);
  } catch (...) {
    // An unreadable store is no token: there is nothing to connect with.
  }
  const auto self = async::alive(weak);
  if (!self || !accessToken || !self->_isWatching(generation)) co_return;
  if (self->stompClient_) {
    self->_feedStopped();
    self->stompClient_->deactivate();
  }
  self->refusedConnects_ = 0;
  self->stompClient_ = stomp::StompClient::create(self->_stompConfig(*accessToken));
  self->stompClient_->activate();
  async::spawn(self->_scheduleTokenRefresh(generation, afterRenewal));
}

stomp::StompConfig QueueDisplayRemoteDataSource::_stompConfig(const std::string& accessToken) {
  stomp::StompConfig config;
  config.url = socketUrl_;
  config.connectHeaders = {{"Authorization", "Bearer " + accessToken}};
  config.reconnectDelay = AppConfig::stompReconnectDelay;
  config.longestReconnectDelay = reconnects_.longest;
  config.reconnectRandom = reconnects_.random;
  config.heartbeatOutgoing = AppConfig::stompHeartbeatOutgoing;
  config.heartbeatIncoming = AppConfig::stompHeartbeatIncoming;
  config.connectionTimeout = AppConfig::stompConnectionTimeout;
  const std::weak_ptr<Self> weak = weak_from_this();
  config.onConnect = [weak](const stomp::StompFrame&) {
    if (const auto self = weak.lock()) self->_onConnect();
  };
  config.onStompError = [weak, console = console_](const stomp::StompFrame& error) {
    console("[Queue] STOMP error: " + error.textBody().value_or("null"));
    if (const auto self = weak.lock()) self->_onStompError(error);
  };
  config.onWebSocketClose = [weak](unsigned short) {
    if (const auto self = weak.lock()) self->_feedStopped();
  };
  config.onWebSocketError = [console = console_](const std::string& error) {
    console("[Queue] WebSocket error: " + error);
  };
  config.onConnectFailed = [weak] {
    if (const auto self = weak.lock(); self && self->vitals_)
      self->vitals_->countStompConnect(false);
  };
  return config;
}

void QueueDisplayRemoteDataSource::_onConnect() {
  if (!restaurant_ || !stompClient_) return;
  const std::weak_ptr<Self> weak = weak_from_this();
  stompClient_->subscribe(fmt::format("/topic/restaurants/{}/queue-numbers", *restaurant_),
                          [weak](const stomp::StompFrame& message) {
                            if (const auto self = weak.lock()) self->_onMessage(message);
                          });
  refusedConnects_ = 0;
  if (vitals_) vitals_->countStompConnect(true);
  _setConnectionState(QueueConnectionState::live());
}

void QueueDisplayRemoteDataSource::_onStompError(const stomp::StompFrame&) {
  // Only an answer to CONNECT says something about the token.
  if (!stompClient_ || stompClient_->connected()) return;
  if (++refusedConnects_ < kRefusalsBeforeRenewal) return;
  refusedConnects_ = 0;
  if (renewing_ || !stream_) return;
  async::spawn(_renewRefusedToken(generation_));
}

async::Task<void> QueueDisplayRemoteDataSource::_renewRefusedToken(std::uint64_t generation) {
  const std::weak_ptr<Self> weak = weak_from_this();
  const auto expiry = co_await storedExpiry(tokenStore_);
  const auto self = async::alive(weak);
  // Without a known expiry the scheduled renewal stays in charge.
  if (!self || !self->_isWatching(generation) || !expiry) co_return;
  if (self->renewing_) co_return;
  // A token that is due waits for its renewal's next try, every 30 s; the service answering
  // says the network is back, so it is tried now. One that is not yet due is renewed early at
  // most once per renewal period.
  const bool due = !async::clock().now().isBefore(*expiry - AppConfig::tokenRefreshLead);
  if (!due) {
    if (self->refusalRenewalUsed_) co_return;
    self->refusalRenewalUsed_ = true;
  }
  self->refreshTimer_.cancel();
  async::spawn(self->_refreshAndReconnect());
}

void QueueDisplayRemoteDataSource::_setConnectionState(QueueConnectionState state) {
  if (state == connectionState_) return;
  connectionState_ = std::move(state);
  // A copy: a listener may watch again or dispose meanwhile.
  const QueueConnectionState published = connectionState_;
  connectionChanges_.add(published);
}

void QueueDisplayRemoteDataSource::_feedStopped() {
  if (!connectionState_.isLive()) return;
  _setConnectionState(
      QueueConnectionState::reconnecting(async::clock().now(), async::clock().elapsed()));
}

void QueueDisplayRemoteDataSource::_onMessage(const stomp::StompFrame& message) {
  const auto body = message.textBody();
  if (!body) return;
  try {
    const auto broadcast = QueueBroadcast::fromJson(nlohmann::json::parse(*body));
    if (!stream_) return;
    if (vitals_) vitals_->countBroadcast(broadcast.newlyReadyNumber().has_value());
    // A copy: a listener may dispose the channel while the broadcast is delivered.
    const auto stream = *stream_;
    stream.add(broadcast);
  } catch (const std::exception& error) {
    // The STOMP client drops what a handler throws, so the report has to be made here.
    console_(std::string("[Queue] Unhandled error: ") + error.what());
  }
}

async::Task<void> QueueDisplayRemoteDataSource::_scheduleTokenRefresh(std::uint64_t generation,
                                                                      bool afterRenewal) {
  refreshTimer_.cancel();
  const std::weak_ptr<Self> weak = weak_from_this();
  // An unreadable expiry is treated like a missing one: renew after the fallback delay.
  const auto expiry = co_await storedExpiry(tokenStore_);
  const auto self = async::alive(weak);
  if (!self || !self->_isWatching(generation)) co_return;
  const auto delay = refreshDelay(expiry, async::clock().now(), afterRenewal);
  self->refreshTimer_ = async::Timer::after(delay, [weak] {
    if (const auto channel = weak.lock()) {
      // A new renewal period: a refused token may be renewed early once more.
      channel->refusalRenewalUsed_ = false;
      async::spawn(channel->_refreshAndReconnect());
    }
  });
}

async::Task<void> QueueDisplayRemoteDataSource::_refreshAndReconnect() {
  // The renewal under way schedules the next one when it ends.
  if (renewing_) co_return;
  renewing_ = true;
  const std::weak_ptr<Self> weak = weak_from_this();
  const auto tokenStore = tokenStore_;
  const auto authRepository = authRepository_;
  std::optional<std::string> refreshToken;
  bool unreadable = false;
  try {
    auto stored = co_await tokenStore->readRefreshToken();
    refreshToken = std::move(stored);
  } catch (...) {
    unreadable = true;
  }
  auto self = async::alive(weak);
  if (!self) co_return;
  if (!self->stream_) {
    self->renewing_ = false;
    co_return;
  }
  if (unreadable || !refreshToken) {
    // Like a refused renewal: the store may answer again later. A locked keyring reads as no
    // entry, and a sign-out ends the watch before it deletes the tokens, so a missing refresh
    // token while watching is a store that cannot answer now.
    self->renewing_ = false;
    self->_retryRenewalLater();
    co_return;
  }
  self.reset();
  const auto result = co_await authRepository->refreshToken(std::move(*refreshToken));
  self = async::alive(weak);
  if (!self) co_return;
  self->renewing_ = false;
  if (self->vitals_) self->vitals_->countTokenRenewal(result.isSuccess());
  // Any stream counts here: the new tokens are stored, and whoever watches now needs them.
  if (!self->stream_) co_return;
  if (result.isSuccess()) {
    async::spawn(self->_connect(self->generation_, true));
  } else {
    self->_retryRenewalLater();
  }
}

void QueueDisplayRemoteDataSource::_retryRenewalLater() {
  const std::weak_ptr<Self> weak = weak_from_this();
  const std::uint64_t generation = generation_;
  refreshTimer_ = async::Timer::after(AppConfig::tokenRefreshRetryDelay, [weak, generation] {
    if (const auto self = weak.lock(); self && self->_isWatching(generation)) {
      async::spawn(self->_scheduleTokenRefresh(generation, false));
    }
  });
}

}  // namespace pellora
