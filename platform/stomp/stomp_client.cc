/*
 * Keeps one StompConnection going while active: activate() opens it, its events come back through
 * lambdas that hold the client weakly, and its end starts the timer that opens the next. A null
 * connection_ means none is held, and active_ gates the user callbacks and the retry. Everything
 * that ends a connection by itself passes through connectionEnded, which asks backoff_ for the
 * wait.
 */
#include "stomp/stomp_client.h"

#include "stomp/stomp_callback.h"
#include "stomp/stomp_connection.h"

#include <libsoup/soup.h>

#include <stdexcept>
#include <utility>

namespace pellora::stomp {

std::shared_ptr<StompClient> StompClient::create(StompConfig config) {
  return std::shared_ptr<StompClient>(new StompClient(std::move(config)));
}

StompClient::StompClient(StompConfig config)
    // No time-out of the session's own: an idle session must not time out, and the connection
    // bounds its opening itself (connectionTimeout).
    : config_(std::move(config)),
      session_(async::adopt(soup_session_new_with_options("timeout", 0u, nullptr))),
      backoff_(config_.reconnectDelay, config_.longestReconnectDelay, config_.reconnectRandom) {
  // The handshake carries nothing beyond the WebSocket standard's own headers: no compression
  // extension, no Accept-Encoding.
  soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_WEBSOCKET_EXTENSION_MANAGER);
  soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
}

StompClient::~StompClient() {
  if (connection_) connection_->abandon();
}

void StompClient::activate() {
  if (active_) return;
  active_ = true;
  openConnection();
}

void StompClient::deactivate() {
  if (!active_) return;
  // Cleared before disconnecting, so an event raised from here on finds the client inactive and
  // starts neither a callback nor a timer.
  active_ = false;
  reconnect_.cancel();
  if (auto connection = std::exchange(connection_, nullptr)) {
    const std::string receipt = "disconnect-" + std::to_string(disconnectCount_);
    // The number advances only when disconnect returns true; otherwise the next deactivation uses
    // the same receipt again.
    if (connection->disconnect(receipt, config_.disconnectReceiptTimeout)) ++disconnectCount_;
  }
}

std::string StompClient::subscribe(std::string destination, MessageHandler onMessage) {
  if (!connected()) throw std::logic_error("STOMP subscribe while not connected");
  return connection_->subscribe(std::move(destination), std::move(onMessage));
}

bool StompClient::connected() const {
  return connection_ && connection_->isConnected();
}

void StompClient::openConnection() {
  std::weak_ptr<StompClient> weak = weak_from_this();
  StompConnectionEvents events;
  // The locked pointer keeps the client alive through the callback, and the state is settled first
  // because onConnect may subscribe or deactivate.
  events.connected = [weak](const StompFrame& frame) {
    if (auto self = weak.lock(); self && self->active_) {
      self->established_ = true;
      self->backoff_.reset();
      callIfSet(self->config_.onConnect, frame);
    }
  };
  events.stompError = [weak](const StompFrame& frame) {
    if (auto self = weak.lock(); self && self->active_)
      callIfSet(self->config_.onStompError, frame);
  };
  events.webSocketError = [weak](const std::string& error) {
    if (auto self = weak.lock(); self && self->active_)
      callIfSet(self->config_.onWebSocketError, error);
  };
  events.ended = [weak](std::optional<unsigned short> closeCode) {
    if (auto self = weak.lock()) self->connectionEnded(closeCode);
  };
  established_ = false;
  connection_ = StompConnection::open(
      session_.get(),
      {config_.url, config_.connectHeaders, config_.heartbeatOutgoing, config_.heartbeatIncoming,
       config_.connectionTimeout, config_.maxFrameSize},
      std::move(events));
}

void StompClient::connectionEnded(std::optional<unsigned short> closeCode) {
  connection_.reset();
  if (!active_) return;
  std::weak_ptr<StompClient> weak = weak_from_this();
  // Armed before the callbacks below, so one that calls deactivate() cancels it. With delays of
  // 5000 and 60000 ms, repeated failures wait 5000, then 5000 to 10000, then 10000 to 20000.
  reconnect_ = async::Timer::after(backoff_.next(), [weak] {
    if (auto self = weak.lock(); self && self->active_ && !self->connection_) {
      self->openConnection();
    }
  });
  if (closeCode) callIfSet(config_.onWebSocketClose, *closeCode);
  // Tests active_ again, since onWebSocketClose may just have deactivated the client.
  if (!established_ && active_) callIfSet(config_.onConnectFailed);
}

}  // namespace pellora::stomp
