#pragma once

#include "async/clock.h"
#include "async/gobject_ptr.h"
#include "stomp/reconnect_backoff.h"
#include "stomp/stomp_config.h"
#include "stomp/stomp_frame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _SoupSession SoupSession;

namespace pellora::stomp {

class StompConnection;

// A STOMP client over a libsoup WebSocket. While active it keeps one session open: CONNECT with
// the configured headers, heart-beats both ways, and a new connection after any close, with the
// same headers: `reconnectDelay` after a session ends, then backing off while attempts fail. It
// logs nothing (CONNECT carries the access token).
//
// Owned through std::shared_ptr; every callback, timer and asynchronous step holds it weakly, so
// one that arrives after the client is gone does nothing. Destroying an active client closes its
// socket at once, without DISCONNECT.
class StompClient : public std::enable_shared_from_this<StompClient> {
 public:
  static std::shared_ptr<StompClient> create(StompConfig config);
  ~StompClient();
  StompClient(const StompClient&) = delete;
  StompClient& operator=(const StompClient&) = delete;

  // Starts connecting at once. Nothing happens when already active.
  void activate();
  // Ends the session: cancels a pending reconnection; when connected, sends DISCONNECT (receipt
  // "disconnect-" and a counter from 0) and closes the socket on its RECEIPT, or after
  // `disconnectReceiptTimeout` when none comes; when not connected, closes at once. No callback
  // runs after this, and a later activate() opens a new connection without waiting for the old.
  void deactivate();

  // Subscribes on the current session and gives the subscription id ("sub-0" for the first one
  // of each connection). MESSAGE frames with that id reach `onMessage`. Throws std::logic_error
  // when not connected: call it from onConnect, which runs again after every reconnection.
  std::string subscribe(std::string destination, MessageHandler onMessage);

  bool active() const { return active_; }
  bool connected() const;

 private:
  explicit StompClient(StompConfig config);
  void openConnection();
  void connectionEnded(std::optional<unsigned short> closeCode);

  StompConfig config_;
  async::GObjectPtr<SoupSession> session_;
  bool active_ = false;
  std::shared_ptr<StompConnection> connection_;
  async::Timer reconnect_;
  ReconnectBackoff backoff_;
  // The current connection got CONNECTED.
  bool established_ = false;
  std::uint64_t disconnectCount_ = 0;
};

}  // namespace pellora::stomp
