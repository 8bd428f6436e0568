#pragma once

#include "async/clock.h"
#include "async/date_time.h"
#include "async/gobject_ptr.h"
#include "stomp/stomp_frame.h"
#include "stomp/stomp_frame_parser.h"
#include "stomp/stomp_frame_writer.h"

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace pellora::devserver {

class QueueService;

// One client of the queue service: the STOMP session on one WebSocket, from CONNECT to the
// close. It answers the way a broker does: an ERROR frame and a close for anything it refuses,
// every frame as a WebSocket message of its own ending in NUL and a line feed, heart-beats as
// negotiated, and a dead peer (no heart-beat) dropped.
class StompSession {
 public:
  struct Subscription {
    std::string id;
    std::string destination;
  };

  StompSession(QueueService& service, std::uint64_t number,
               async::GObjectPtr<SoupWebsocketConnection> socket);
  ~StompSession();
  StompSession(const StompSession&) = delete;
  StompSession& operator=(const StompSession&) = delete;

  bool open() const { return open_; }
  bool connected() const { return open_ && state_ == State::connected; }
  // Open, and its CONNECT left unanswered on purpose (the stallConnect fault).
  bool stalled() const { return open_ && state_ == State::stalled; }
  // The session of the access token CONNECT carried; empty before CONNECTED.
  const std::string& sessionId() const { return sessionId_; }
  const std::vector<Subscription>& subscriptions() const { return subscriptions_; }

  // One MESSAGE on `subscription`.
  void sendMessage(const Subscription& subscription, std::string_view body,
                   std::string_view messageId);
  // A close frame with `code` (the client then reconnects).
  void close(unsigned short code);
  // Ends the TCP connection without a close frame, as a network failure would.
  void drop();
  // An ERROR frame saying the sign-in has ended, then a close.
  void endSession();

 private:
  // stalled: CONNECT came and nothing will ever answer it, nor anything after it.
  enum class State { awaitingConnect, connected, stalled, closing };

  void received(std::string_view bytes);
  void handle(const stomp::StompFrame& frame);
  void connect(const stomp::StompFrame& frame);
  void subscribe(const stomp::StompFrame& frame);
  void disconnect(const stomp::StompFrame& frame);
  // ERROR with `message` (and `detail` as its text body), then a close.
  void refuse(std::string_view message, std::string_view detail,
              const stomp::StompFrame* cause = nullptr);
  void send(const stomp::StompFrame& frame);
  void sendBytes(std::string_view bytes);
  void startHeartBeats(const stomp::StompFrame& connectFrame, std::chrono::milliseconds send,
                       std::chrono::milliseconds receive);
  void ended();

  QueueService& service_;
  std::uint64_t number_;
  async::GObjectPtr<SoupWebsocketConnection> socket_;
  std::vector<gulong> handlers_;
  stomp::StompFrameParser parser_;
  stomp::StompFrameWriter writer_;
  State state_ = State::awaitingConnect;
  bool open_ = true;
  std::vector<Subscription> subscriptions_;
  std::string sessionId_;
  async::Duration lastReceived_;  // clock().elapsed() at the last byte received
  async::PeriodicTimer heartBeatSend_;
  async::PeriodicTimer heartBeatCheck_;
  std::chrono::milliseconds checkEvery_{0};
};

}  // namespace pellora::devserver
