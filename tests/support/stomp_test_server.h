#pragma once

#include "async/date_time.h"
#include "async/gobject_ptr.h"
#include "stomp/stomp_frame.h"

#include <glib.h>

#include <cstddef>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GIOStream GIOStream;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace pellora::testing {

// A STOMP-over-WebSocket server in the test process: a libsoup server on 127.0.0.1 with an
// ephemeral port and the endpoint "/ws/queue-display", on the default main context, so it works
// while the test pumps the loop (runUntil, VirtualClock::advance).
//
// It speaks STOMP the way the queue service does. By default it answers CONNECT with CONNECTED
// (version 1.2, heart-beat "0,0"), SUBSCRIBE and UNSUBSCRIBE silently, DISCONNECT with a RECEIPT,
// and any other frame that asks for a receipt with one. Its MESSAGE frames look like a real
// broker's: a header of its own, always content-length, a NUL and a line feed after. When its
// CONNECTED offers heart-beats and the client asks for them, it sends line feeds on the
// installed clock, so a VirtualClock drives them too.
//
// It records everything it receives, raw and parsed, and on command sends raw bytes (split,
// batched, garbage), ERROR frames and heart-beats, closes or drops a socket, or goes silent.
//
// Every WebSocket a client opens is one connection, numbered from 0 in order of arrival; the
// methods that take a connection default to the latest one.
class StompTestServer {
 public:
  static constexpr std::size_t latest = std::numeric_limits<std::size_t>::max();
  static constexpr std::string_view endpoint = "/ws/queue-display";

  enum class ConnectReply {
    connected,  // CONNECTED with the configured headers
    error,      // an ERROR frame ("message:access denied"), then the socket is closed
    none,       // nothing until sendConnected()
  };
  enum class DisconnectReply {
    receipt,              // RECEIPT for the DISCONNECT's receipt header; the client closes
    closeWithoutReceipt,  // close the socket at once, as some brokers do
    none,                 // never answer
  };

  // One WebSocket message from a client, exactly as it arrived.
  struct ReceivedMessage {
    std::size_t connection;
    std::string bytes;
    // The installed clock's time on arrival.
    async::DateTime at;
  };
  struct Subscription {
    std::string id;
    std::string destination;
  };

  StompTestServer();
  ~StompTestServer();
  StompTestServer(const StompTestServer&) = delete;
  StompTestServer& operator=(const StompTestServer&) = delete;

  // ws:// address of the STOMP endpoint, or of another path (which is no WebSocket endpoint).
  std::string url() const { return url(endpoint); }
  std::string url(std::string_view path) const;
  // A ws:// address where nothing listens.
  static std::string refusedUrl();

  // How frames that arrive from now on are answered.
  void setConnectReply(ConnectReply reply) { connectReply_ = reply; }
  // The headers of CONNECTED, in order. Escaping of later frames follows its "version" header
  // ("1.0" or none: no escaping); its "heart-beat" header drives the server's own heart-beats.
  void setConnectedHeaders(stomp::StompHeaders headers) { connectedHeaders_ = std::move(headers); }
  void setDisconnectReply(DisconnectReply reply) { disconnectReply_ = reply; }
  // Opening handshakes from now on get `status` (401, 404, 500...) instead of the switch to
  // WebSocket, until acceptHandshakes(). A refused handshake makes no connection.
  void refuseHandshakes(unsigned status) { refusedStatus_ = status; }
  // Opening handshakes from now on get no answer at all: the server takes the TCP connection
  // over and holds it open, silent, until endStalledHandshakes() (or its end). Until
  // acceptHandshakes(). A stalled handshake makes no connection.
  void stallHandshakes() { stallHandshakes_ = true; }
  void acceptHandshakes() {
    refusedStatus_ = 0;
    stallHandshakes_ = false;
  }
  std::size_t refusedHandshakeCount() const { return refusedHandshakes_; }
  std::size_t stalledHandshakeCount() const { return stalledHandshakes_; }
  // Closes the TCP connections of the stalled handshakes held so far.
  void endStalledHandshakes();

  // --- What arrived ---
  std::size_t connectionCount() const { return forgotten_ + peers_.size(); }
  bool isOpen(std::size_t connection = latest) const;
  // The close code the server saw (0 when the socket just dropped); nothing while open.
  std::optional<unsigned short> closeCode(std::size_t connection = latest) const;
  // The opening handshake's request headers, by lower-case name.
  const std::map<std::string, std::string>& handshakeHeaders(std::size_t connection = latest) const;
  // Every message from every client, in order of arrival.
  const std::vector<ReceivedMessage>& received() const { return received_; }
  // The raw messages of one connection other than heart-beats (a client sends one frame each).
  std::vector<std::string> rawFrames(std::size_t connection = latest) const;
  // The frames of one connection as parsed.
  const std::vector<stomp::StompFrame>& frames(std::size_t connection = latest) const;
  // When the client's heart-beats arrived on one connection.
  const std::vector<async::DateTime>& heartBeats(std::size_t connection = latest) const;
  // The live subscriptions of one connection.
  const std::vector<Subscription>& subscriptions(std::size_t connection = latest) const;

  // --- Sending ---
  // A MESSAGE to every subscription on `destination` of every open, connected, not silent
  // connection; gives how many were sent.
  std::size_t publish(std::string_view destination, std::string_view body,
                      std::optional<std::string> contentType = "application/json");
  // The bytes of one MESSAGE as publish() sends it (1.2 header escaping), for split or batched
  // sends. No content-type header when `contentType` is nothing.
  static std::string messageFrame(std::string_view subscription, std::string_view destination,
                                  std::string_view body, std::optional<std::string> contentType,
                                  std::string_view messageId = "m-0");
  // `bytes` as one WebSocket text message (or binary).
  void sendRaw(std::string_view bytes, std::size_t connection = latest);
  void sendBinary(std::string_view bytes, std::size_t connection = latest);
  // `bytes` split into text messages of `pieceSize` bytes (the last may be shorter).
  void sendInPieces(std::string_view bytes, std::size_t pieceSize, std::size_t connection = latest);
  // The CONNECTED held back by ConnectReply::none.
  void sendConnected(std::size_t connection = latest);
  void sendError(std::string_view message, std::string_view body, std::size_t connection = latest);
  void sendHeartBeat(std::size_t connection = latest);
  // Closes with a close frame and `code`.
  void close(unsigned short code = 1000, std::size_t connection = latest);
  // Ends the TCP connection without a close frame.
  void drop(std::size_t connection = latest);
  // From now on that connection answers nothing and sends no heart-beats (it still records, and
  // still sends what the test asks it to).
  void goSilent(std::size_t connection = latest);
  // Lets go of what the closed connections hold (their sockets and records), keeping their
  // numbers and close codes: for long runs whose memory is measured.
  void releaseClosed();
  // Forgets the closed connections older than the oldest open one (and than the latest)
  // altogether, close codes included: they still count and read as closed, but nothing else may
  // be asked of them. For runs of a great many connections, where even releaseClosed's records
  // add up.
  void forgetClosed();

 private:
  struct Peer;
  static void onSocket(SoupServer* server, SoupServerMessage* message, const char* path,
                       SoupWebsocketConnection* socket, gpointer self);
  static void onRequestRead(SoupServer* server, SoupServerMessage* message, gpointer self);
  Peer& peer(std::size_t connection);
  const Peer& peer(std::size_t connection) const;
  void onMessage(Peer& peer, std::string bytes);
  void answer(Peer& peer, const stomp::StompFrame& frame);
  void connected(Peer& peer);
  void send(Peer& peer, const stomp::StompFrame& frame);

  async::GObjectPtr<SoupServer> server_;
  guint16 port_ = 0;
  ConnectReply connectReply_ = ConnectReply::connected;
  DisconnectReply disconnectReply_ = DisconnectReply::receipt;
  unsigned refusedStatus_ = 0;
  std::size_t refusedHandshakes_ = 0;
  bool stallHandshakes_ = false;
  std::size_t stalledHandshakes_ = 0;
  std::vector<async::GObjectPtr<GIOStream>> stalled_;
  stomp::StompHeaders connectedHeaders_;
  // The connections from number `forgotten_` on.
  std::deque<std::unique_ptr<Peer>> peers_;
  std::size_t forgotten_ = 0;
  std::vector<ReceivedMessage> received_;
  std::size_t messageCount_ = 0;
};

}  // namespace pellora::testing
