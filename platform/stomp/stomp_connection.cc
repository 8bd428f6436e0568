/*
 * Runs one STOMP session over a libsoup WebSocket, from the opening handshake to the close. `open`
 * starts the handshake step, which hands its result to `handshakeFinished`; from then on socket
 * signals append to a queue, and an idle callback drains it through `handle`, which feeds message
 * bytes to the parser and acts on the frames. `state_` decides what a step may still do,
 * `attached_` whether the owner hears of it. Timers for the connection time-out, heart-beats and
 * the receipt enter from the side. When our side closes an open socket, `self_` holds the object
 * until the closed event has been handled.
 */
#include "stomp/stomp_connection.h"

#include "async/alive.h"
#include "async/gio_call.h"
#include "async/glib_error.h"
#include "async/task.h"
#include "stomp/stomp_heart_beat.h"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <stdexcept>
#include <utility>

namespace pellora::stomp {

namespace {

using async::GObjectPtr;

// The state check lets several paths ask for a close: once one has begun, the socket is no longer
// OPEN and a later call does nothing.
void closeAtOnce(SoupWebsocketConnection* socket, unsigned short code) {
  if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(socket, code, nullptr);
  }
}

// A link that dies without a close (a cable pulled, a router gone) is noticed within about a
// minute even when the server offers no heart-beats: after 30 s without traffic the kernel sends
// three probes 10 s apart. Nothing is added to the STOMP stream.
constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveProbeSeconds = 10;
constexpr int kKeepAliveProbes = 3;

void keepAliveOnceConnected(SoupMessage*, GSocketClientEvent event, GIOStream* stream, gpointer) {
  // The signal fires for several stages of connecting. At CONNECTED the stream is still the plain
  // TCP connection, so its socket can be reached before any TLS layer wraps it.
  if (event != G_SOCKET_CLIENT_CONNECTED || !G_IS_SOCKET_CONNECTION(stream)) return;
  GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
  g_socket_set_keepalive(socket, TRUE);
  // Failures leave the system's defaults, which still notice, only later.
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds, nullptr);
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveProbeSeconds, nullptr);
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes, nullptr);
}

// Opens the socket. The step holds only a weak reference: a connection dropped meanwhile gets
// nothing, and a socket that opens for nobody is closed again.
async::Task<void> openSocket(std::weak_ptr<StompConnection> weak, GObjectPtr<SoupSession> session,
                             std::string url, async::CancellationToken token) {
  GObjectPtr<SoupWebsocketConnection> socket;
  std::string error;
  auto message = async::adopt(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  // libsoup gives null for an address it cannot parse. Only the error text is set then, and the
  // common tail below reports it like a failed handshake.
  if (!message) {
    error = "unusable WebSocket address";
  } else {
    g_signal_connect(message.get(), "network-event", G_CALLBACK(keepAliveOnceConnected), nullptr);
    // Raw pointers are enough for the lambda: `session` and `message` live in the coroutine frame
    // and keep their references across the `co_await`.
    SoupSession* rawSession = session.get();
    SoupMessage* rawMessage = message.get();
    auto start = [rawSession, rawMessage](GCancellable* c, GAsyncReadyCallback done,
                                          gpointer data) {
      soup_session_websocket_connect_async(rawSession, rawMessage, nullptr, nullptr,
                                           G_PRIORITY_DEFAULT, c, done, data);
    };
    auto finish = [](GObject* source, GAsyncResult* result, GError** failure) {
      return GObjectPtr<SoupWebsocketConnection>(
          soup_session_websocket_connect_finish(SOUP_SESSION(source), result, failure));
    };
    try {
      socket = co_await async::gioCall(token.get(), start, finish);
    } catch (const async::GlibError& failure) {
      error = failure.what();
    }
  }
  // Success and failure both end here. `socket` is null exactly when the handshake failed, which
  // is how `handshakeFinished` tells them apart.
  if (auto self = async::alive(weak)) {
    self->handshakeFinished(std::move(socket), std::move(error));
  } else if (socket) {
    closeAtOnce(socket.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
  }
}

}  // namespace

// The parser's limit is read from `settings_`, not from the parameter, which has been moved from
// by then. This relies on `settings_` being declared before `parser_`.
StompConnection::StompConnection(StompConnectionSettings settings, StompConnectionEvents events)
    : settings_(std::move(settings)), events_(std::move(events)), parser_(settings_.maxFrameSize) {}

std::shared_ptr<StompConnection> StompConnection::open(SoupSession* session,
                                                       StompConnectionSettings settings,
                                                       StompConnectionEvents events) {
  std::shared_ptr<StompConnection> connection(
      new StompConnection(std::move(settings), std::move(events)));
  // One timer covers both the handshake and the wait for CONNECTED; `onConnected` cancels it. A
  // time-out of 0 starts none, so the wait is then unbounded on our side.
  if (connection->settings_.connectionTimeout.count() > 0) {
    std::weak_ptr<StompConnection> weak = connection;
    connection->connectionTimer_ =
        async::Timer::after(connection->settings_.connectionTimeout, [weak] {
          if (auto self = weak.lock()) self->connectionTimedOut();
        });
  }
  // Started here and not in the constructor, because the weak reference needs a `shared_ptr` that
  // already owns the object. A failure is queued by `handshakeFinished`, so the owner hears of it
  // from the idle callback.
  async::spawn(openSocket(connection, async::retain(session), connection->settings_.url,
                          connection->handshake_));
  return connection;
}

StompConnection::~StompConnection() {
  // The idle source and the signal handlers hold a raw `this`, so both must be removed before the
  // object goes.
  if (idle_) g_source_remove(idle_);
  handshake_.cancel();
  if (socket_) {
    g_signal_handlers_disconnect_by_data(socket_.get(), this);
    closeAtOnce(socket_.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
  }
}

void StompConnection::handshakeFinished(GObjectPtr<SoupWebsocketConnection> socket,
                                        std::string error) {
  if (state_ != State::opening) {
    // Deactivated or abandoned while the handshake ran.
    if (socket) closeAtOnce(socket.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
    return;
  }
  if (!socket) {
    state_ = State::closed;
    enqueue({SocketEvent::Kind::openFailed, std::move(error)});
    return;
  }
  socket_ = std::move(socket);
  state_ = State::awaitingConnected;
  // Silence is counted from the opening of the socket until the first message arrives.
  lastReceived_ = async::clock().elapsed();
  // 0 turns off libsoup's own WebSocket pings; liveness rests on STOMP heart-beats and the TCP
  // probes.
  soup_websocket_connection_set_keepalive_interval(socket_.get(), 0);
  // Room for a whole frame plus whatever else the server packs into the same message.
  soup_websocket_connection_set_max_incoming_payload_size(socket_.get(),
                                                          2 * settings_.maxFrameSize);
  g_signal_connect(
      socket_.get(), "message",
      G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* message, gpointer self) {
        auto* connection = static_cast<StompConnection*>(self);
        // Stamped on arrival, not when the queue is handled, so a busy main loop does not look
        // like a silent server.
        connection->lastReceived_ = async::clock().elapsed();
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
        // The bytes are copied because the event outlives the signal. An empty message gives a
        // null pointer from GLib, which `std::string` must not be given.
        connection->enqueue({SocketEvent::Kind::message, std::string(data ? data : "", size)});
      }),
      this);
  g_signal_connect(
      socket_.get(), "error",
      G_CALLBACK(+[](SoupWebsocketConnection*, GError* error, gpointer self) {
        static_cast<StompConnection*>(self)->enqueue({SocketEvent::Kind::error, error->message});
      }),
      this);
  g_signal_connect(
      socket_.get(), "closed", G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer self) {
        static_cast<StompConnection*>(self)->enqueue(
            {SocketEvent::Kind::closed, {}, soup_websocket_connection_get_close_code(socket)});
      }),
      this);
  // Queued after the handlers are connected but before the main loop can deliver a signal, so
  // `opened` comes ahead of any message.
  enqueue({SocketEvent::Kind::opened, {}});
}

void StompConnection::enqueue(SocketEvent event) {
  queue_.push_back(std::move(event));
  // One idle source serves all events queued before it runs. Default priority keeps it from
  // waiting behind ordinary idle work.
  if (!idle_) idle_ = g_idle_add_full(G_PRIORITY_DEFAULT, &StompConnection::onIdle, this, nullptr);
}

gboolean StompConnection::onIdle(gpointer self) {
  auto* connection = static_cast<StompConnection*>(self);
  // Cleared first, because GLib drops this source on return. An event queued during the drain may
  // then set a new id, which the destructor can remove; a stale id would name a source that is
  // gone.
  connection->idle_ = 0;
  // Callbacks may drop the last owner; this keeps the object until the queue is done.
  const auto keep = connection->shared_from_this();
  connection->drain();
  return G_SOURCE_REMOVE;
}

void StompConnection::drain() {
  while (!queue_.empty()) {
    SocketEvent event = std::move(queue_.front());
    // Removed before it is handled, since a callback may append to the queue or start a close.
    queue_.pop_front();
    handle(event);
  }
}

void StompConnection::handle(SocketEvent& event) {
  switch (event.kind) {
    case SocketEvent::Kind::opened:
      // The owner may have deactivated between the opening and this turn of the loop; no CONNECT
      // is sent then.
      if (state_ != State::awaitingConnected) return;
      {
        StompFrame connect{"CONNECT", settings_.connectHeaders, {}};
        connect.headers.emplace_back("accept-version", "1.0,1.1,1.2");
        // Both values are milliseconds: what we can send, then what we want to receive. Settings
        // of 10000 and 5000 give "10000,5000"; a 0 declines that direction.
        connect.headers.emplace_back("heart-beat",
                                     std::to_string(settings_.heartbeatOutgoing.count()) + "," +
                                         std::to_string(settings_.heartbeatIncoming.count()));
        send(connect);
      }
      return;
    case SocketEvent::Kind::openFailed:
      report(events_.webSocketError, event.data);
      report(events_.ended, std::nullopt);
      attached_ = false;
      return;
    case SocketEvent::Kind::message:
      readBytes(event.data);
      return;
    case SocketEvent::Kind::error:
      // No state change here: the end is reported when the closed event follows.
      report(events_.webSocketError, event.data);
      return;
    case SocketEvent::Kind::closed:
      stopTimers();
      state_ = State::closed;
      // After `fail` or a deactivation `attached_` is already false, so the owner does not hear of
      // a second end.
      report(events_.ended, std::optional<unsigned short>(event.closeCode));
      attached_ = false;
      // May drop the last owning reference apart from the one `onIdle` holds, which is why the
      // drain loop can still go on.
      self_.reset();
      return;
  }
}

void StompConnection::readBytes(const std::string& bytes) {
  // Bytes are still read while disconnecting, since the awaited RECEIPT comes that way. Messages
  // queued before a close are dropped.
  if (state_ != State::awaitingConnected && state_ != State::connected &&
      state_ != State::disconnecting) {
    return;
  }
  parser_.feed(bytes);
  // A frame's callback may end the session; what follows it in the same message is then left.
  while (state_ == State::awaitingConnected || state_ == State::connected ||
         state_ == State::disconnecting) {
    // Frames are taken one at a time, so a change made by one applies to the next: a MESSAGE
    // packed behind CONNECTED is already read with the escaping that CONNECTED settled.
    auto item = parser_.next();
    if (!item) return;
    switch (item->kind) {
      case StompParseEvent::Kind::frame:
        handleFrame(item->frame);
        break;
      case StompParseEvent::Kind::heartBeat:
      // Neither needs an answer: the arrival was noted in `lastReceived_`, and the parser has
      // already moved past a malformed frame.
      case StompParseEvent::Kind::malformedFrame:
        break;
      case StompParseEvent::Kind::protocolError:
        fail(SOUP_WEBSOCKET_CLOSE_PROTOCOL_ERROR,
             "STOMP protocol error: a frame too large or without its end");
        return;
    }
  }
}

void StompConnection::handleFrame(const StompFrame& frame) {
  if (frame.command == "MESSAGE") {
    deliverMessage(frame);
  } else if (frame.command == "CONNECTED") {
    onConnected(frame);
  } else if (frame.command == "RECEIPT") {
    // A RECEIPT without the header compares unequal to the pending id, so it does not close the
    // socket.
    if (state_ == State::disconnecting && frame.header("receipt-id") == pendingReceipt_) {
      closeSocket(SOUP_WEBSOCKET_CLOSE_NORMAL);
    }
  } else if (frame.command == "ERROR") {
    // Only reported. The session stays as it is until the server closes the socket or the owner
    // acts.
    report(events_.stompError, frame);
  }
}

void StompConnection::onConnected(const StompFrame& frame) {
  // A repeated CONNECTED is ignored; it would otherwise replace the timers and report the session
  // twice.
  if (state_ != State::awaitingConnected) return;
  state_ = State::connected;
  connectionTimer_.cancel();
  // A server that names no version speaks 1.0, which has no header escaping.
  const auto version = frame.header("version");
  const bool escaping = version && *version != "1.0";
  parser_.setHeaderEscaping(escaping);
  writer_.setHeaderEscaping(escaping);

  const HeartBeatPlan plan = planHeartBeats(frame.header("heart-beat"), settings_.heartbeatOutgoing,
                                            settings_.heartbeatIncoming);
  std::weak_ptr<StompConnection> weak = weak_from_this();
  // A period of 0 means no heart-beats in that direction, so no timer. The weak references keep
  // the timers, which the object owns, from owning it in return.
  if (plan.sendEvery.count() > 0) {
    heartBeatSend_ = async::PeriodicTimer::every(plan.sendEvery, [weak] {
      if (auto self = weak.lock()) self->sendBytes("\n");
    });
  }
  if (plan.checkEvery.count() > 0) {
    heartBeatCheck_ =
        async::PeriodicTimer::every(plan.checkEvery, [weak, period = plan.checkEvery] {
          if (auto self = weak.lock()) self->checkSilence(period);
        });
  }
  // Reported last, with the state, escaping and timers in place, so the callback can call
  // `subscribe` at once.
  report(events_.connected, frame);
}

void StompConnection::deliverMessage(const StompFrame& frame) {
  // Messages that arrive after DISCONNECT was sent are dropped, although their frames are still
  // parsed.
  if (!attached_ || state_ != State::connected) return;
  const auto id = frame.header("subscription");
  if (!id) return;
  const auto found = subscriptions_.find(std::string(*id));
  if (found == subscriptions_.end()) return;
  // A copy, so the handler stays whole whatever it does to the session.
  const MessageHandler handler = found->second;
  callIfSet(handler, frame);
}

void StompConnection::checkSilence(std::chrono::milliseconds period) {
  if (state_ != State::connected) return;
  // Two periods are allowed, to tolerate a late beat. With a period of 10 s the link is given up
  // at the first check more than 20 s after the last message, so roughly between 20 and 30 s.
  if (async::clock().elapsed() - lastReceived_ > 2 * period) {
    fail(SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
  }
}

void StompConnection::connectionTimedOut() {
  constexpr const char* kError = "STOMP connection time-out: no CONNECTED from the server";
  if (state_ == State::opening) {
    // The handshake never finished: there is no socket to close yet.
    handshake_.cancel();
    // Set before the reports, so when the cancelled handshake step returns, `handshakeFinished`
    // finds a state other than `opening` and reports nothing more.
    state_ = State::closed;
    report(events_.webSocketError, std::string(kError));
    report(events_.ended, std::nullopt);
    attached_ = false;
  } else if (state_ == State::awaitingConnected) {
    fail(SOUP_WEBSOCKET_CLOSE_GOING_AWAY, kError);
  }
}

std::string StompConnection::subscribe(std::string destination, MessageHandler handler) {
  if (state_ != State::connected) throw std::logic_error("STOMP subscribe without a session");
  std::string id = "sub-" + std::to_string(nextSubscription_++);
  send({"SUBSCRIBE", {{"destination", std::move(destination)}, {"id", id}}, {}});
  // Registering after the send loses nothing: incoming messages are handled from the main loop,
  // which cannot run in between.
  subscriptions_.emplace(id, std::move(handler));
  return id;
}

bool StompConnection::disconnect(std::string receiptId, async::Duration receiptTimeout) {
  attached_ = false;
  switch (state_) {
    case State::opening:
      // The cancelled step still comes back to `handshakeFinished`, which closes a socket that
      // opened all the same.
      handshake_.cancel();
      state_ = State::closed;
      return false;
    case State::awaitingConnected:
      // There is no STOMP session to end yet, so the socket is closed without a DISCONNECT.
      closeSocket(SOUP_WEBSOCKET_CLOSE_NORMAL);
      keepAliveUntilClosed();
      return false;
    case State::connected: {
      // Must come before the receipt timer is set, as it cancels that one too. It also stops
      // heart-beats from following the DISCONNECT.
      stopTimers();
      pendingReceipt_ = std::move(receiptId);
      send({"DISCONNECT", {{"receipt", pendingReceipt_}}, {}});
      state_ = State::disconnecting;
      // Brokers may close without a RECEIPT, or never answer: then we close ourselves.
      std::weak_ptr<StompConnection> weak = weak_from_this();
      receiptTimer_ = async::Timer::after(receiptTimeout, [weak] {
        if (auto self = weak.lock()) self->closeSocket(SOUP_WEBSOCKET_CLOSE_NORMAL);
      });
      keepAliveUntilClosed();
      return true;
    }
    case State::disconnecting:
    case State::closing:
    case State::closed:
      return false;
  }
  return false;
}

void StompConnection::abandon() {
  attached_ = false;
  if (state_ == State::opening) {
    handshake_.cancel();
    state_ = State::closed;
    return;
  }
  // A connection still waiting for its RECEIPT gets past this check: the wait is cut short and the
  // socket closed now.
  if (state_ == State::closing || state_ == State::closed) return;
  closeSocket(SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
  keepAliveUntilClosed();
}

void StompConnection::send(const StompFrame& frame) {
  sendBytes(writer_.write(frame));
}

void StompConnection::sendBytes(const std::string& bytes) {
  // What is sent once the socket is closing is dropped silently, so a timer or caller need not
  // check first.
  if (!socket_ || soup_websocket_connection_get_state(socket_.get()) != SOUP_WEBSOCKET_STATE_OPEN) {
    return;
  }
  // Not send_text: that stops at the frame's closing NUL.
  async::GBytesPtr message(g_bytes_new(bytes.data(), bytes.size()));
  soup_websocket_connection_send_message(socket_.get(), SOUP_WEBSOCKET_DATA_TEXT, message.get());
}

void StompConnection::fail(unsigned short closeCode, const char* error) {
  // The order matters. Closing first puts the state at `closing`, so a callback that calls
  // `disconnect` finds nothing left to do; the self-reference comes before the reports because a
  // callback may drop the last owner; detaching comes last, or the reports would be suppressed.
  closeSocket(closeCode);
  keepAliveUntilClosed();
  if (error) report(events_.webSocketError, std::string(error));
  report(events_.ended, std::optional<unsigned short>(closeCode));
  attached_ = false;
}

void StompConnection::closeSocket(unsigned short closeCode) {
  stopTimers();
  // A closed connection must not go back to `closing`: no further closed event would come to
  // finish it.
  if (state_ == State::closed) return;
  state_ = State::closing;
  if (socket_) closeAtOnce(socket_.get(), closeCode);
}

void StompConnection::stopTimers() {
  heartBeatSend_.cancel();
  heartBeatCheck_.cancel();
  receiptTimer_.cancel();
  connectionTimer_.cancel();
}

void StompConnection::keepAliveUntilClosed() {
  // Makes a deliberate cycle that the closed event breaks. Without a socket, or once closed, no
  // such event would come and the object would never be freed.
  if (socket_ && state_ != State::closed) self_ = shared_from_this();
}

}  // namespace pellora::stomp
