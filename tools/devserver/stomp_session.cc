/*
 * Speaks the server's side of STOMP with one client over a WebSocket. Incoming messages pass
 * through the parser to handle, which lets in nothing but a CONNECT until the session is connected
 * and then dispatches by command. Replies, messages and heart-beats all leave through sendBytes. A
 * session ends with a closing handshake (refuse, disconnect, close) or a cut stream (drop), and
 * the socket's "closed" signal then marks it as no longer open. The service supplies faults,
 * settings and token checks and is held by reference, so it must outlive the session.
 */
#include "stomp_session.h"

#include "queue_service.h"
#include "stomp/stomp_heart_beat.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <utility>

namespace pellora::devserver {

namespace {

using stomp::StompFrame;
using stomp::StompParseEvent;

constexpr std::string_view kServerName = "pellora-devserver/0.1";

// The highest version both sides speak; STOMP 1.0 clients send no accept-version at all.
std::optional<std::string> negotiatedVersion(std::optional<std::string_view> accepted) {
  if (!accepted) return "1.0";
  std::vector<std::string_view> offered;
  std::string_view rest = *accepted;
  // Splits at the commas: "1.0,1.1" becomes two entries. An empty header yields none and so no
  // version.
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    offered.push_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  // Tried from the highest down, so the client's order has no influence: "1.0,1.1" gives 1.1.
  for (const std::string_view version : {"1.2", "1.1", "1.0"}) {
    if (std::find(offered.begin(), offered.end(), version) != offered.end()) {
      return std::string(version);
    }
  }
  return std::nullopt;
}

// The token of an "Authorization: Bearer <token>" header; the scheme's case does not matter.
std::optional<std::string_view> bearerToken(std::optional<std::string_view> header) {
  // The space belongs to the scheme, and the size test demands at least one character after it, so
  // "Bearer " alone counts as no token. The result is a view into the frame's header and lasts
  // only as long as the frame.
  constexpr std::string_view scheme = "bearer ";
  if (!header || header->size() <= scheme.size() ||
      g_ascii_strncasecmp(header->data(), scheme.data(), scheme.size()) != 0) {
    return std::nullopt;
  }
  return header->substr(scheme.size());
}

std::string milliseconds(std::chrono::milliseconds value) {
  return std::to_string(value.count());
}

}  // namespace

StompSession::StompSession(QueueService& service, std::uint64_t number,
                           async::GObjectPtr<SoupWebsocketConnection> socket)
    : service_(service),
      number_(number),
      socket_(std::move(socket)),
      lastReceived_(async::clock().elapsed()) {
  // The plus turns the lambda into the plain function pointer a C signal needs. `this` goes along
  // as user data, so the object must stay at its address, and the handler ids are kept for the
  // destructor.
  handlers_.push_back(g_signal_connect(
      socket_.get(), "message",
      G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* message, gpointer self) {
        // GLib may return a null pointer for an empty message, which the fallback below turns into
        // an empty view.
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
        static_cast<StompSession*>(self)->received(std::string_view(data ? data : "", size));
      }),
      this));
  handlers_.push_back(g_signal_connect(socket_.get(), "closed",
                                       G_CALLBACK(+[](SoupWebsocketConnection*, gpointer self) {
                                         static_cast<StompSession*>(self)->ended();
                                       }),
                                       this));
}

StompSession::~StompSession() {
  // Disconnected before the close, so no signal can call into an object that is being destroyed.
  // The service therefore gets no ended() call from here.
  for (const gulong handler : handlers_) g_signal_handler_disconnect(socket_.get(), handler);
  if (soup_websocket_connection_get_state(socket_.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(socket_.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
  }
}

void StompSession::ended() {
  // The one place where open_ becomes false: after close() or drop() the session still counts as
  // open until the socket reports "closed". It is cleared before the service is told, so open()
  // already gives the new answer.
  open_ = false;
  heartBeatSend_.cancel();
  heartBeatCheck_.cancel();
  service_.ended();
}

void StompSession::received(std::string_view bytes) {
  // Any message proves that the peer is alive, even one whose frame is incomplete or refused.
  lastReceived_ = async::clock().elapsed();
  parser_.feed(bytes);
  // One message can yield several items, and handling one can change the state, so the state is
  // tested again for each: a SUBSCRIBE that follows a DISCONNECT in the same message is ignored.
  while (auto item = parser_.next()) {
    // After an ERROR or a DISCONNECT nothing the peer sends matters any more; a stalled server
    // reads on and answers nothing.
    if (state_ == State::closing || state_ == State::stalled) return;
    switch (item->kind) {
      case StompParseEvent::Kind::heartBeat:
        break;
      case StompParseEvent::Kind::frame:
        handle(item->frame);
        break;
      case StompParseEvent::Kind::malformedFrame:
        // No cause is passed, as there is no readable frame to take a receipt header from.
        refuse("Malformed frame", "A frame head could not be read.");
        return;
      case StompParseEvent::Kind::protocolError:
        refuse("Protocol error", "A frame too large or without its end.");
        return;
    }
  }
}

void StompSession::handle(const StompFrame& frame) {
  const auto& command = frame.command;
  if (state_ == State::awaitingConnect) {
    if (command == "CONNECT" || command == "STOMP") return connect(frame);
    return refuse("Not connected", "The first frame must be CONNECT.", &frame);
  }
  if (command == "CONNECT" || command == "STOMP") {
    return refuse("Already connected", "CONNECT was sent twice.", &frame);
  }
  if (command == "SUBSCRIBE") return subscribe(frame);
  if (command == "DISCONNECT") return disconnect(frame);
  if (command == "UNSUBSCRIBE") {
    const auto id = frame.header("id");
    if (!id) return refuse("Missing header", "UNSUBSCRIBE needs an id header.", &frame);
    // An id that is not subscribed removes nothing and is no error; a requested receipt is still
    // sent.
    std::erase_if(subscriptions_, [&](const Subscription& s) { return s.id == *id; });
  } else if (command == "SEND") {
    return refuse("Not allowed", "This service only publishes; clients cannot SEND.", &frame);
  } else if (command != "ACK" && command != "NACK" && command != "BEGIN" && command != "COMMIT" &&
             command != "ABORT") {
    return refuse("Unknown command", "The frame's command is not STOMP.", &frame);
  }
  // UNSUBSCRIBE arrives here, as do ACK, NACK and the transaction commands, which have no other
  // effect. SUBSCRIBE and DISCONNECT returned earlier because they place their receipts in an
  // order of their own.
  if (const auto receipt = frame.header("receipt")) {
    send({"RECEIPT", {{"receipt-id", std::string(*receipt)}}, {}});
  }
}

void StompSession::connect(const StompFrame& frame) {
  // The faults come first, then the version, then the token; CONNECTED goes out only when all have
  // passed. With both connect faults set, stalling wins over refusing.
  const Faults& faults = service_.faults();
  if (faults.stallConnect) {
    // The client's connect timeout is what should end this.
    state_ = State::stalled;
    service_.tell("queue: CONNECT left unanswered (stall-connect fault)");
    return;
  }
  if (faults.refuseConnect) {
    service_.tell("queue: CONNECT refused (refuse-connect fault)");
    return refuse("Invalid access token", "Invalid token", &frame);
  }
  const auto version = negotiatedVersion(frame.header("accept-version"));
  if (!version) {
    return refuse("Supported protocol versions are 1.0,1.1,1.2",
                  "No STOMP version in accept-version that this service speaks.", &frame);
  }
  const auto token = bearerToken(frame.header("Authorization"));
  if (!token) {
    service_.tell("queue: CONNECT refused (no bearer token)");
    return refuse("Missing access token",
                  "CONNECT needs an Authorization header with a bearer access token.", &frame);
  }
  // Each outcome other than valid returns from the switch after a refusal, so the code below it
  // runs for valid tokens alone.
  const auto check = service_.checkToken(*token);
  switch (check.state) {
    case IdentityProvider::AccessTokenState::valid:
      break;
    case IdentityProvider::AccessTokenState::expired:
      service_.tell("queue: CONNECT refused (expired access token)");
      return refuse("Access token expired", "The access token has expired; refresh it.", &frame);
    case IdentityProvider::AccessTokenState::ended:
      service_.tell("queue: CONNECT refused (the token's session was ended)");
      return refuse("Invalid access token", "The session of this access token has ended.", &frame);
    case IdentityProvider::AccessTokenState::unknown:
      service_.tell("queue: CONNECT refused (unknown access token)");
      return refuse("Invalid access token", "The access token was not issued by this realm.",
                    &frame);
  }
  // Stored only now, so a refused connection never carries a session id.
  sessionId_ = check.sessionId;

  // Decided now: a later switch of the fault leaves this connection as agreed.
  const auto& settings = service_.settings();
  const auto sendEvery =
      faults.noHeartBeats ? std::chrono::milliseconds(0) : settings.heartBeatSend;
  const auto receiveEvery =
      faults.noHeartBeats ? std::chrono::milliseconds(0) : settings.heartBeatReceive;
  // The heart-beat header is written from our side: first how often we can send, then how often we
  // want to hear from the client. Zero means not at all.
  send({"CONNECTED",
        {{"version", *version},
         {"heart-beat", milliseconds(sendEvery) + "," + milliseconds(receiveEvery)},
         {"session", "session-" + std::to_string(number_)},
         {"server", std::string(kServerName)},
         {"user-name", "device-board-1004"}},
        {}});
  state_ = State::connected;
  // Switched after CONNECTED is written, because STOMP leaves CONNECT and CONNECTED unescaped so
  // that older peers can read them. Version 1.0 has no header escapes at all.
  const bool escaping = *version != "1.0";
  parser_.setHeaderEscaping(escaping);
  writer_.setHeaderEscaping(escaping);
  startHeartBeats(frame, sendEvery, receiveEvery);
  service_.tell("queue: board connected (STOMP " + *version + ")");
}

void StompSession::startHeartBeats(const StompFrame& connectFrame, std::chrono::milliseconds send,
                                   std::chrono::milliseconds receive) {
  // The client's "cx,cy" read from our side: we send when we can and it wants them, and watch
  // when it sends and we want them, each at the slower of the two periods.
  const auto plan = stomp::planHeartBeats(connectFrame.header("heart-beat"), send, receive);
  // A period of zero means this direction was not agreed, and its timer is not started. The lone
  // line feed is STOMP's heart-beat.
  if (plan.sendEvery.count() > 0) {
    heartBeatSend_ = async::PeriodicTimer::every(plan.sendEvery, [this] { sendBytes("\n"); });
  }
  if (plan.checkEvery.count() > 0) {
    // Silence is noticed only on a tick. With a period of 10 s and the last bytes at 1 s, the tick
    // at 20 s sees 19 s and lets it pass; the one at 30 s sees 29 s, more than 20, and drops the
    // client.
    checkEvery_ = plan.checkEvery;
    heartBeatCheck_ = async::PeriodicTimer::every(plan.checkEvery, [this] {
      // Twice the period, as the peer's timer and the network may each be late by one.
      if (async::clock().elapsed() - lastReceived_ > 2 * checkEvery_) {
        service_.tell("queue: no heart-beat from a client; dropping it");
        drop();
      }
    });
  }
}

void StompSession::subscribe(const StompFrame& frame) {
  const auto id = frame.header("id");
  const auto destination = frame.header("destination");
  if (!id || !destination) {
    return refuse("Missing header", "SUBSCRIBE needs the destination and id headers.", &frame);
  }
  // The id alone selects what UNSUBSCRIBE removes and tells the client where a MESSAGE belongs, so
  // two subscriptions may not share one. The same destination under different ids is allowed.
  if (std::any_of(subscriptions_.begin(), subscriptions_.end(),
                  [&](const Subscription& s) { return s.id == *id; })) {
    return refuse("Duplicated subscription identifier",
                  "This connection already has a subscription with that id.", &frame);
  }
  subscriptions_.push_back({std::string(*id), std::string(*destination)});
  // Sent before the service hears of the subscription, so the receipt precedes whatever the
  // service sends in response.
  if (const auto receipt = frame.header("receipt")) {
    send({"RECEIPT", {{"receipt-id", std::string(*receipt)}}, {}});
  }
  service_.tell("queue: subscribed to " + std::string(*destination));
  // The reference points into the vector and is good only until a subscription is added or
  // removed.
  service_.subscribed(*this, subscriptions_.back());
}

void StompSession::disconnect(const StompFrame& frame) {
  // Cleared at once, so anyone going through subscriptions() finds nothing left to deliver to.
  subscriptions_.clear();
  state_ = State::closing;
  const auto receipt = frame.header("receipt");
  // A receipt needs both the client's request and the setting. Without the setting, the client
  // sees only the close.
  if (receipt && service_.settings().receiptOnDisconnect) {
    send({"RECEIPT", {{"receipt-id", std::string(*receipt)}}, {}});
    service_.tell("queue: board disconnected (receipt sent)");
  } else {
    service_.tell("queue: board disconnected (closed without a receipt)");
  }
  // Has to follow the receipt, since sendBytes discards everything once the socket is no longer
  // open.
  close(SOUP_WEBSOCKET_CLOSE_NORMAL);
}

void StompSession::refuse(std::string_view message, std::string_view detail,
                          const StompFrame* cause) {
  StompFrame error{"ERROR", {{"message", std::string(message)}}, std::string(detail)};
  // The receipt-id tells the client which of its requests was refused. Refusals without a frame
  // behind them carry none.
  if (cause) {
    if (const auto receipt = cause->header("receipt")) {
      error.headers.emplace_back("receipt-id", std::string(*receipt));
    }
  }
  error.headers.emplace_back("content-type", "text/plain");
  // Counted in bytes, as STOMP requires, not in characters.
  error.headers.emplace_back("content-length", std::to_string(detail.size()));
  send(error);
  // From here on received() ignores whatever the client still sends while the close is under way.
  state_ = State::closing;
  heartBeatSend_.cancel();
  heartBeatCheck_.cancel();
  close(SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
}

void StompSession::sendMessage(const Subscription& subscription, std::string_view body,
                               std::string_view messageId) {
  // Wall-clock time in milliseconds: 1700000000123456 microseconds become 1700000000123. The
  // heart-beat check uses elapsed() instead.
  const auto sentAt = async::clock().now().microsecondsSinceEpoch() / 1000;
  send({"MESSAGE",
        {{"destination", subscription.destination},
         {"content-type", "application/json"},
         {"subscription", subscription.id},
         {"message-id", std::string(messageId)},
         {"timestamp", std::to_string(sentAt)},
         {"x-served-by", std::string(kServerName)},
         {"content-length", std::to_string(body.size())}},
        std::string(body)});
}

void StompSession::send(const StompFrame& frame) {
  // Each frame is a WebSocket message of its own, its NUL followed by a line feed.
  sendBytes(writer_.write(frame) + "\n");
}

void StompSession::sendBytes(std::string_view bytes) {
  // Output for a socket that is closing or closed is silently discarded, so callers need not test
  // for it first.
  if (soup_websocket_connection_get_state(socket_.get()) != SOUP_WEBSOCKET_STATE_OPEN) return;
  // send_text would stop at the frame's NUL.
  async::GBytesPtr message(g_bytes_new(bytes.data(), bytes.size()));
  // WebSocket text has to be valid UTF-8, and that holds for message bodies handed to sendMessage
  // too.
  soup_websocket_connection_send_message(socket_.get(), SOUP_WEBSOCKET_DATA_TEXT, message.get());
}

// Starts the closing handshake and returns without waiting for the client's answer. The state test
// makes a repeated call harmless, for example from the destructor after a refusal.
void StompSession::close(unsigned short code) {
  heartBeatSend_.cancel();
  heartBeatCheck_.cancel();
  if (soup_websocket_connection_get_state(socket_.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(socket_.get(), code, nullptr);
  }
}

void StompSession::endSession() {
  // Not prompted by a frame, so the ERROR names no receipt.
  refuse("Session ended", "The sign-in this connection belongs to has ended.");
}

void StompSession::drop() {
  heartBeatSend_.cancel();
  heartBeatCheck_.cancel();
  // Closing the underlying stream skips the handshake. The result is ignored, as the connection is
  // given up either way.
  g_io_stream_close(soup_websocket_connection_get_io_stream(socket_.get()), nullptr, nullptr);
}

}  // namespace pellora::devserver
