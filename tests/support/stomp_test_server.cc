/*
 * Plays a STOMP broker over WebSocket on a local port, with faults that a test can switch on. An
 * upgrade passes onRequestRead, which may refuse or stall it, and then onSocket, which creates a
 * Peer. Each incoming message goes through onMessage into the peer's parser, and complete frames
 * go to answer, which replies as configured. Outgoing frames pass through the peer's writer and
 * sendRaw. All of this happens in main loop callbacks, so a test has to pump the loop for anything
 * to arrive. Connections are addressed by a number that stays the same when older peers are
 * forgotten.
 */
#include "stomp_test_server.h"

#include "async/clock.h"
#include "async/glib_error.h"
#include "http_test_server.h"
#include "stomp/stomp_frame_parser.h"
#include "stomp/stomp_frame_writer.h"
#include "virtual_clock.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace pellora::testing {

namespace {

using stomp::StompFrame;
using stomp::StompParseEvent;

// Port 0 lets the system pick a free port, so test processes running side by side do not collide.
// A failure to listen throws, and so leaves the StompTestServer constructor too.
async::GObjectPtr<SoupServer> listeningServer() {
  auto server = async::adopt(soup_server_new(nullptr, nullptr));
  GError* error = nullptr;
  if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    async::GlibError failure(error);
    g_error_free(error);
    throw failure;
  }
  return server;
}

// The server listens on a single IPv4 address, so the first URI has the port. The caller owns the
// list and its URIs.
guint16 portOf(SoupServer* server) {
  GSList* uris = soup_server_get_uris(server);
  const auto port = static_cast<guint16>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

// "sx,sy" as two numbers of milliseconds; 0,0 when unreadable.
std::pair<long, long> heartBeatValues(std::optional<std::string_view> header) {
  long first = 0;
  long second = 0;
  // The view need not end in a NUL, hence the copy for sscanf. With "500" alone, sscanf fills the
  // first number and returns 1; the result is then 0,0 and not 500,0.
  if (!header || std::sscanf(std::string(*header).c_str(), "%ld,%ld", &first, &second) != 2) {
    return {0, 0};
  }
  return {first, second};
}

// A MESSAGE as brokers send it: a header of their own and always a content-length.
StompFrame message(std::string_view subscription, std::string_view destination,
                   std::string_view body, const std::optional<std::string>& contentType,
                   std::string_view messageId) {
  // The content-length counts bytes, not characters: a body of "é" in UTF-8 gives 2. Without a
  // contentType the header is left out altogether.
  StompFrame frame{"MESSAGE", {{"destination", std::string(destination)}}, std::string(body)};
  if (contentType) frame.headers.emplace_back("content-type", *contentType);
  frame.headers.emplace_back("subscription", std::string(subscription));
  frame.headers.emplace_back("message-id", std::string(messageId));
  frame.headers.emplace_back("x-test-broker", "pellora");
  frame.headers.emplace_back("content-length", std::to_string(body.size()));
  return frame;
}

}  // namespace

// What the server knows about one connection. The signal handlers and the heart-beat timer hold
// its raw address, so a Peer must not move in memory and must be disconnected from its socket
// before it is destroyed. open turns false on the "closed" signal, connected turns true once
// CONNECTED has been sent, and silent stops automatic replies while frames are still recorded.
struct StompTestServer::Peer {
  StompTestServer* server = nullptr;
  std::size_t index = 0;
  async::GObjectPtr<SoupWebsocketConnection> socket;
  std::map<std::string, std::string> handshakeHeaders;
  stomp::StompFrameParser parser;
  stomp::StompFrameWriter writer;
  std::vector<StompFrame> frames;
  std::vector<async::DateTime> heartBeats;
  std::vector<Subscription> subscriptions;
  std::optional<std::string> clientHeartBeat;
  async::PeriodicTimer heartBeat;
  bool open = true;
  bool connected = false;
  bool silent = false;
  std::optional<unsigned short> closeCode;
};

// port_ is read from server_, so server_ has to be initialised first. The default heart-beat of
// "0,0" offers none, so no timer starts until a test changes these headers.
StompTestServer::StompTestServer()
    : server_(listeningServer()),
      port_(portOf(server_.get())),
      connectedHeaders_{{"version", "1.2"}, {"heart-beat", "0,0"}, {"server", "pellora-test/1"}} {
  soup_server_add_websocket_handler(server_.get(), std::string(endpoint).c_str(), nullptr, nullptr,
                                    &StompTestServer::onSocket, this, nullptr);
  // Runs before the handlers: a status set here is the answer, and no upgrade follows.
  g_signal_connect(server_.get(), "request-read", G_CALLBACK(&StompTestServer::onRequestRead),
                   this);
}

// Takes things down in an order that leaves no callback with a dangling pointer: stalled streams
// and timers first, then the closing handshakes, then the signal handlers, and the peers last.
StompTestServer::~StompTestServer() {
  endStalledHandshakes();
  // A closing handshake needs the main loop, so this just starts it; the wait below is what lets
  // it finish.
  for (auto& p : peers_) {
    p->heartBeat.cancel();
    if (p->open) close(SOUP_WEBSOCKET_CLOSE_GOING_AWAY, p->index);
  }
  // Lets the clients answer the close, so their sides end too.
  runUntil(
      [this] {
        return std::none_of(peers_.begin(), peers_.end(), [](const auto& p) { return p->open; });
      },
      std::chrono::seconds(2));
  // A client that did not answer within 2 seconds leaves its socket open, and its handlers would
  // still carry the address of a peer about to be freed.
  for (auto& p : peers_) {
    if (p->socket) g_signal_handlers_disconnect_by_data(p->socket.get(), p.get());
  }
  g_signal_handlers_disconnect_by_data(server_.get(), this);
  soup_server_remove_handler(server_.get(), std::string(endpoint).c_str());
  soup_server_disconnect(server_.get());
  peers_.clear();
  pumpMainContext();
}

std::string StompTestServer::url(std::string_view path) const {
  return "ws://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string StompTestServer::refusedUrl() {
  // Using the HTTP server's helper also links in its AddressSanitizer options, which the leak
  // suppressions for libsoup's server need.
  return "ws://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + std::string(endpoint);
}

void StompTestServer::onSocket(SoupServer*, SoupServerMessage* message, const char*,
                               SoupWebsocketConnection* socket, gpointer self) {
  auto* server = static_cast<StompTestServer*>(self);
  auto peer = std::make_unique<Peer>();
  peer->server = server;
  // peer() finds a connection at its number minus forgotten_, so the number has to match the place
  // the peer gets at the end of peers_. That is why it is taken before the push_back.
  peer->index = server->connectionCount();
  peer->socket = async::retain(socket);  // libsoup drops its own reference after this call
  // Header names are case-insensitive in HTTP, so they are stored in lower case and tests look
  // them up that way. When a name is repeated, the last value stays.
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(message),
      [](const char* name, const char* value, gpointer all) {
        async::GCharPtr lower(g_ascii_strdown(name, -1));
        (*static_cast<std::map<std::string, std::string>*>(all))[lower.get()] = value;
      },
      &peer->handshakeHeaders);
  g_signal_connect(socket, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer data) {
                     auto* peer = static_cast<Peer*>(data);
                     gsize size = 0;
                     const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                     // Built with an explicit size because STOMP frames contain NUL bytes, which
                     // would cut a C string short. GBytes gives a null pointer for empty data.
                     peer->server->onMessage(*peer, std::string(raw ? raw : "", size));
                   }),
                   peer.get());
  g_signal_connect(socket, "closed",
                   G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer data) {
                     auto* peer = static_cast<Peer*>(data);
                     // The peer stays in peers_ after closing, so a test can still read its frames
                     // and close code.
                     peer->open = false;
                     peer->closeCode = soup_websocket_connection_get_close_code(socket);
                     peer->heartBeat.cancel();
                   }),
                   peer.get());
  server->peers_.push_back(std::move(peer));
}

// Intercepts handshakes at the endpoint while refusing or stalling is switched on; other requests
// pass untouched. A refusal status wins when both are set.
void StompTestServer::onRequestRead(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto* server = static_cast<StompTestServer*>(self);
  if ((server->refusedStatus_ == 0 && !server->stallHandshakes_) ||
      g_uri_get_path(soup_server_message_get_uri(message)) != StompTestServer::endpoint) {
    return;
  }
  if (server->refusedStatus_ != 0) {
    ++server->refusedHandshakes_;
    soup_server_message_set_status(message, server->refusedStatus_, nullptr);
    return;
  }
  // A status keeps the WebSocket handler away; taking the connection over discards the answer
  // before a byte of it is written.
  soup_server_message_set_status(message, SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
  // The stolen stream is kept in stalled_, which holds the connection open: the client has sent
  // its request and waits for a reply until endStalledHandshakes() closes it.
  if (auto stream = async::adopt(soup_server_message_steal_connection(message))) {
    ++server->stalledHandshakes_;
    server->stalled_.push_back(std::move(stream));
  }
}

void StompTestServer::endStalledHandshakes() {
  // Taking the list out first leaves stalled_ empty, so calling this again does nothing. The
  // references are released when the loop ends.
  for (auto& stream : std::exchange(stalled_, {})) {
    g_io_stream_close(stream.get(), nullptr, nullptr);
  }
}

// as_const selects the const overload below; without it this would call itself. Casting const away
// is allowed because this overload is reached through a non-const server.
StompTestServer::Peer& StompTestServer::peer(std::size_t connection) {
  return const_cast<Peer&>(std::as_const(*this).peer(connection));
}

// Turns a connection number into its peer and throws std::out_of_range when there is none. With
// forgotten_ at 2 and three peers, the valid numbers are 2, 3 and 4: number 3 is peers_[1], 1 has
// been forgotten, and 5 is refused by at().
const StompTestServer::Peer& StompTestServer::peer(std::size_t connection) const {
  if (peers_.empty()) throw std::out_of_range("StompTestServer: no connection yet");
  if (connection == latest) return *peers_.back();
  if (connection < forgotten_) throw std::out_of_range("StompTestServer: connection forgotten");
  return *peers_.at(connection - forgotten_);
}

void StompTestServer::onMessage(Peer& peer, std::string bytes) {
  // Fed to the parser before the next line moves the bytes away.
  peer.parser.feed(bytes);
  received_.push_back({peer.index, std::move(bytes), async::clock().now()});
  // A WebSocket message may hold several frames or just part of one, so this takes whatever is
  // complete and leaves the rest in the parser for the next message.
  while (auto item = peer.parser.next()) {
    if (item->kind == StompParseEvent::Kind::heartBeat) {
      peer.heartBeats.push_back(async::clock().now());
    } else if (item->kind == StompParseEvent::Kind::frame) {
      peer.frames.push_back(item->frame);
      // answer() works on a reference into peer.frames, and the header views it takes point there
      // too, so nothing it calls may add to or clear that vector.
      answer(peer, peer.frames.back());
    }
  }
}

// Subscriptions are tracked before the check for silence, so a test can still see what a client
// asked of a server that no longer replies.
void StompTestServer::answer(Peer& peer, const StompFrame& frame) {
  if (frame.command == "SUBSCRIBE") {
    peer.subscriptions.push_back({std::string(frame.header("id").value_or("")),
                                  std::string(frame.header("destination").value_or(""))});
  } else if (frame.command == "UNSUBSCRIBE") {
    // An UNSUBSCRIBE without an id removes nothing, since a missing header equals no string, not
    // even the empty id stored for a SUBSCRIBE without one.
    std::erase_if(peer.subscriptions,
                  [&](const Subscription& s) { return s.id == frame.header("id"); });
  }
  if (peer.silent) return;

  const auto receipt = frame.header("receipt");
  if (frame.command == "CONNECT" || frame.command == "STOMP") {
    // Stored before the reply because connected() reads it, possibly much later: with
    // ConnectReply::none the test sends CONNECTED itself through sendConnected().
    if (const auto heartBeat = frame.header("heart-beat")) peer.clientHeartBeat = *heartBeat;
    switch (connectReply_) {
      case ConnectReply::connected:
        connected(peer);
        break;
      case ConnectReply::error:
        // The ERROR has to go first, as sendRaw() sends nothing once the socket has started to
        // close.
        sendError("access denied", "The CONNECT frame was refused.", peer.index);
        close(SOUP_WEBSOCKET_CLOSE_NORMAL, peer.index);
        break;
      case ConnectReply::none:
        break;
    }
  } else if (frame.command == "DISCONNECT") {
    switch (disconnectReply_) {
      case DisconnectReply::receipt:
        if (receipt) send(peer, {"RECEIPT", {{"receipt-id", std::string(*receipt)}}, {}});
        break;
      case DisconnectReply::closeWithoutReceipt:
        close(SOUP_WEBSOCKET_CLOSE_NORMAL, peer.index);
        break;
      case DisconnectReply::none:
        break;
    }
  } else if (receipt) {
    // Any other frame that asks for a receipt gets one: a SUBSCRIBE with receipt "r-1" is answered
    // by a RECEIPT with receipt-id "r-1".
    send(peer, {"RECEIPT", {{"receipt-id", std::string(*receipt)}}, {}});
  }
}

void StompTestServer::connected(Peer& peer) {
  const StompFrame reply{"CONNECTED", connectedHeaders_, {}};
  // Sent before escaping is switched, because STOMP leaves the headers of CONNECT and CONNECTED
  // unescaped. Version 1.0 has no escaping at all, and a reply without a version is treated the
  // same way.
  send(peer, reply);
  peer.connected = true;
  const auto version = reply.header("version");
  const bool escaping = version && *version != "1.0";
  peer.parser.setHeaderEscaping(escaping);
  peer.writer.setHeaderEscaping(escaping);

  // The server sends every max(its offer, the client's wish) when both are above zero.
  const long offered = heartBeatValues(reply.header("heart-beat")).first;
  // The first number is what a side can send, the second what it wants to receive. An offer of
  // "1000,0" to a client with "5000,400" gives a beat every max(1000, 400) = 1000 ms; a client
  // with "5000,0" gets none.
  const long wished = heartBeatValues(peer.clientHeartBeat).second;
  if (offered > 0 && wished > 0) {
    Peer* target = &peer;  // the timer belongs to the peer and ends with it
    peer.heartBeat =
        async::PeriodicTimer::every(std::chrono::milliseconds(std::max(offered, wished)), [target] {
          if (target->open && !target->silent) target->server->sendHeartBeat(target->index);
        });
  }
}

void StompTestServer::send(Peer& peer, const StompFrame& frame) {
  // STOMP allows line ends between frames, so the newline belongs to no frame. The client's parser
  // has to cope with it.
  sendRaw(peer.writer.write(frame) + "\n", peer.index);
}

// Sends one MESSAGE per matching subscription, not per connection: a client subscribed twice to a
// destination gets two, each with its own message-id. Destinations must be equal, with no
// wildcards. Returns how many subscriptions matched, 0 when nobody listens.
std::size_t StompTestServer::publish(std::string_view destination, std::string_view body,
                                     std::optional<std::string> contentType) {
  std::size_t sent = 0;
  for (auto& p : peers_) {
    if (!p->open || !p->connected || p->silent) continue;
    for (const auto& subscription : p->subscriptions) {
      if (subscription.destination != destination) continue;
      send(*p, message(subscription.id, destination, body, contentType,
                       "m-" + std::to_string(messageCount_++)));
      ++sent;
    }
  }
  return sent;
}

std::string StompTestServer::messageFrame(std::string_view subscription,
                                          std::string_view destination, std::string_view body,
                                          std::optional<std::string> contentType,
                                          std::string_view messageId) {
  // A writer of its own, with the escaping of STOMP 1.1 and later, so the bytes depend on no
  // connection. They can then be sent whole, cut up or altered.
  stomp::StompFrameWriter writer;
  writer.setHeaderEscaping(true);
  return writer.write(message(subscription, destination, body, contentType, messageId)) + "\n";
}

// Each call makes one WebSocket text message, which has to be UTF-8; other bytes go through
// sendBinary(). Neither silent nor connected is looked at, so a test can send at any stage of the
// session.
void StompTestServer::sendRaw(std::string_view bytes, std::size_t connection) {
  Peer& p = peer(connection);
  if (soup_websocket_connection_get_state(p.socket.get()) != SOUP_WEBSOCKET_STATE_OPEN) return;
  async::GBytesPtr message(g_bytes_new(bytes.data(), bytes.size()));
  soup_websocket_connection_send_message(p.socket.get(), SOUP_WEBSOCKET_DATA_TEXT, message.get());
}

void StompTestServer::sendBinary(std::string_view bytes, std::size_t connection) {
  Peer& p = peer(connection);
  if (!p.socket ||
      soup_websocket_connection_get_state(p.socket.get()) != SOUP_WEBSOCKET_STATE_OPEN) {
    return;
  }
  soup_websocket_connection_send_binary(p.socket.get(), bytes.data(), bytes.size());
}

// Each piece is a WebSocket message of its own, so the client has to join frames across messages:
// 10 bytes in pieces of 4 arrive as 4, 4 and 2. pieceSize has to be at least 1, or the loop does
// not advance.
void StompTestServer::sendInPieces(std::string_view bytes, std::size_t pieceSize,
                                   std::size_t connection) {
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    sendRaw(bytes.substr(at, pieceSize), connection);
  }
}

// Completes a handshake that ConnectReply::none left unanswered, including the switch of escaping
// and the heart-beat timer.
void StompTestServer::sendConnected(std::size_t connection) {
  connected(peer(connection));
}

void StompTestServer::sendError(std::string_view message, std::string_view body,
                                std::size_t connection) {
  Peer& p = peer(connection);
  send(p, {"ERROR",
           {{"message", std::string(message)},
            {"content-type", "text/plain"},
            {"content-length", std::to_string(body.size())}},
           std::string(body)});
}

void StompTestServer::sendHeartBeat(std::size_t connection) {
  sendRaw("\n", connection);
}

// Starts the closing handshake and returns at once. The peer counts as open until the "closed"
// signal arrives, so a test that checks isOpen() has to pump the loop first.
void StompTestServer::close(unsigned short code, std::size_t connection) {
  Peer& p = peer(connection);
  if (p.socket &&
      soup_websocket_connection_get_state(p.socket.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(p.socket.get(), code, nullptr);
  }
}

void StompTestServer::drop(std::size_t connection) {
  Peer& p = peer(connection);
  if (!p.socket) return;
  // Closes the stream beneath the WebSocket without a close frame, so to the client it looks like
  // a lost connection and not an orderly end.
  g_io_stream_close(soup_websocket_connection_get_io_stream(p.socket.get()), nullptr, nullptr);
}

// Frees what closed connections hold but keeps their entries, so numbers stay valid and
// closeCode() still answers. Their frames, heart-beats, handshake headers and raw messages are
// gone afterwards.
void StompTestServer::releaseClosed() {
  std::erase_if(received_,
                [this](const ReceivedMessage& message) { return !isOpen(message.connection); });
  for (auto& p : peers_) {
    if (p->open || !p->socket) continue;
    g_signal_handlers_disconnect_by_data(p->socket.get(), p.get());
    p->socket.reset();
    p->heartBeat.cancel();
    p->handshakeHeaders.clear();
    p->parser = stomp::StompFrameParser();
    p->frames = {};
    p->heartBeats = {};
    p->subscriptions = {};
  }
}

void StompTestServer::forgetClosed() {
  // Stops at the first open peer, because forgotten_ can only describe a gap at the front: with 0
  // closed, 1 open and 2 closed, just 0 is dropped. One peer always remains, so that latest keeps
  // a meaning.
  while (peers_.size() > 1 && !peers_.front()->open) {
    Peer& p = *peers_.front();
    if (p.socket) g_signal_handlers_disconnect_by_data(p.socket.get(), &p);
    peers_.pop_front();
    ++forgotten_;
  }
  std::erase_if(received_,
                [this](const ReceivedMessage& message) { return message.connection < forgotten_; });
}

// The socket stays open and incoming frames are still recorded, but automatic replies, heart-beats
// and publish() stop for this connection. Sends that a test makes directly still go out.
void StompTestServer::goSilent(std::size_t connection) {
  Peer& p = peer(connection);
  p.silent = true;
  p.heartBeat.cancel();
}

bool StompTestServer::isOpen(std::size_t connection) const {
  // A forgotten connection was closed, so this answers false where peer() would throw.
  if (connection != latest && connection < forgotten_) return false;
  return peer(connection).open;
}

std::optional<unsigned short> StompTestServer::closeCode(std::size_t connection) const {
  // Empty until the "closed" signal has been handled.
  return peer(connection).closeCode;
}

const std::map<std::string, std::string>& StompTestServer::handshakeHeaders(
    std::size_t connection) const {
  return peer(connection).handshakeHeaders;
}

std::vector<std::string> StompTestServer::rawFrames(std::size_t connection) const {
  // Turns latest into a real number, since that is what received_ stores. The result has one
  // string per WebSocket message, so a frame sent in parts shows up as several; messages of a lone
  // newline are heart-beats and are left out.
  const std::size_t index = peer(connection).index;
  std::vector<std::string> frames;
  for (const auto& message : received_) {
    if (message.connection == index && message.bytes != "\n") frames.push_back(message.bytes);
  }
  return frames;
}

const std::vector<StompFrame>& StompTestServer::frames(std::size_t connection) const {
  // A reference to the live list: it grows as frames arrive, and it is no longer valid once
  // forgetClosed() drops the peer. Copy it to compare before and after pumping the loop.
  return peer(connection).frames;
}

const std::vector<async::DateTime>& StompTestServer::heartBeats(std::size_t connection) const {
  return peer(connection).heartBeats;
}

const std::vector<StompTestServer::Subscription>& StompTestServer::subscriptions(
    std::size_t connection) const {
  return peer(connection).subscriptions;
}

}  // namespace pellora::testing
