#pragma once

#include "async/cancellation_token.h"
#include "async/clock.h"
#include "async/date_time.h"
#include "async/gobject_ptr.h"
#include "stomp/stomp_callback.h"
#include "stomp/stomp_frame.h"
#include "stomp/stomp_frame_parser.h"
#include "stomp/stomp_frame_writer.h"

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

typedef struct _SoupSession SoupSession;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace pellora::stomp {

// What one connection tells the client that owns it, until it is detached.
struct StompConnectionEvents {
  std::function<void(const StompFrame&)> connected;
  std::function<void(const StompFrame&)> stompError;
  std::function<void(const std::string&)> webSocketError;
  // The connection is over (no close code: the socket never opened); the owner drops it.
  std::function<void(std::optional<unsigned short> closeCode)> ended;
};

struct StompConnectionSettings {
  std::string url;
  StompHeaders connectHeaders;
  std::chrono::milliseconds heartbeatOutgoing{0};
  std::chrono::milliseconds heartbeatIncoming{0};
  std::chrono::milliseconds connectionTimeout{0};
  std::size_t maxFrameSize = StompFrameParser::kDefaultMaxFrameSize;
};

// One WebSocket and the STOMP session on it, from the opening handshake to the close; the client
// makes a new one for every connection. Socket signals are queued and handled from an idle
// callback, so nothing runs inside libsoup's signal emission. Once detached (deactivation, its
// owner gone, or after reporting its end) it reports nothing more, but keeps itself alive until
// its socket has closed.
class StompConnection : public std::enable_shared_from_this<StompConnection> {
 public:
  static std::shared_ptr<StompConnection> open(SoupSession* session,
                                               StompConnectionSettings settings,
                                               StompConnectionEvents events);
  ~StompConnection();
  StompConnection(const StompConnection&) = delete;
  StompConnection& operator=(const StompConnection&) = delete;

  bool isConnected() const { return state_ == State::connected; }
  // Only while connected. The id is "sub-" and a counter that starts at 0 on every connection.
  std::string subscribe(std::string destination, MessageHandler handler);

  // Deactivation. When connected: sends DISCONNECT with `receiptId` and closes the socket when
  // that RECEIPT arrives, or after `receiptTimeout` when none does; gives true. Otherwise closes
  // at once and gives false. Detaches in both cases.
  bool disconnect(std::string receiptId, async::Duration receiptTimeout);
  // The owner is going away: closes at once and detaches.
  void abandon();

  // The end of the opening handshake (`error` is empty on success). For the handshake step only.
  void handshakeFinished(async::GObjectPtr<SoupWebsocketConnection> socket, std::string error);

 private:
  enum class State { opening, awaitingConnected, connected, disconnecting, closing, closed };
  struct SocketEvent {
    enum class Kind { opened, openFailed, message, error, closed };
    Kind kind;
    std::string data;
    unsigned short closeCode = 0;
  };

  StompConnection(StompConnectionSettings settings, StompConnectionEvents events);

  void enqueue(SocketEvent event);
  static gboolean onIdle(gpointer self);
  void drain();
  void handle(SocketEvent& event);
  void readBytes(const std::string& bytes);
  void handleFrame(const StompFrame& frame);
  void onConnected(const StompFrame& frame);
  void deliverMessage(const StompFrame& frame);
  void checkSilence(std::chrono::milliseconds period);
  void connectionTimedOut();

  void send(const StompFrame& frame);
  void sendBytes(const std::string& bytes);
  // Ends the connection on our side: closes the socket and reports the end (with `error`, if
  // any, to the WebSocket error callback first).
  void fail(unsigned short closeCode, const char* error);
  void closeSocket(unsigned short closeCode);
  void stopTimers();
  void keepAliveUntilClosed();

  // Tells the owner, while attached.
  template <class Callback, class... Args>
  void report(const Callback& callback, Args&&... args) {
    if (attached_) callIfSet(callback, std::forward<Args>(args)...);
  }

  StompConnectionSettings settings_;
  StompConnectionEvents events_;
  bool attached_ = true;
  State state_ = State::opening;
  async::CancellationToken handshake_;
  async::GObjectPtr<SoupWebsocketConnection> socket_;
  std::shared_ptr<StompConnection> self_;

  std::deque<SocketEvent> queue_;
  guint idle_ = 0;

  StompFrameParser parser_;
  StompFrameWriter writer_;
  async::Duration lastReceived_{};  // clock().elapsed() at the last byte received
  async::PeriodicTimer heartBeatSend_;
  async::PeriodicTimer heartBeatCheck_;

  std::uint64_t nextSubscription_ = 0;
  std::map<std::string, MessageHandler> subscriptions_;
  std::string pendingReceipt_;
  async::Timer receiptTimer_;
  async::Timer connectionTimer_;
};

}  // namespace pellora::stomp
