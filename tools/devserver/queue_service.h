#pragma once

#include "async/gobject_ptr.h"
#include "faults.h"
#include "identity_provider.h"
#include "stomp_session.h"

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace pellora::devserver {

struct QueueServiceSettings {
  // A broker that closes the socket on DISCONNECT without the RECEIPT the client asked for.
  bool receiptOnDisconnect = true;
  // What CONNECTED offers: how often we can send heart-beats and how often we want them.
  std::chrono::milliseconds heartBeatSend{10000};
  std::chrono::milliseconds heartBeatReceive{10000};
};

// The queue service: STOMP 1.2 (1.0 and 1.1 too) over WebSocket. CONNECT must carry a bearer
// access token the identity provider issued, of a session that has not ended, and that has not
// expired; the faults stallConnect, refuseConnect and noHeartBeats change how it is answered.
// Topics are fan-out: every subscription on a destination gets each message published there; a
// destination with a current value (the queue snapshot) gives it to every new subscription at
// once.
class QueueService {
 public:
  using TokenCheck = std::function<IdentityProvider::AccessTokenCheck(std::string_view token)>;

  // `faults` is read at every CONNECT; it must outlive the service.
  QueueService(QueueServiceSettings settings, TokenCheck checkToken, const Faults& faults);
  ~QueueService();
  QueueService(const QueueService&) = delete;
  QueueService& operator=(const QueueService&) = delete;

  // Takes over a WebSocket that has just been opened.
  void accept(SoupWebsocketConnection* socket);

  // A MESSAGE to every subscription on `destination`; gives how many went out.
  std::size_t publish(std::string_view destination, std::string_view body);
  // What a new subscription on `destination` receives at once.
  void setCurrent(const std::string& destination, std::string body);

  // Closes every WebSocket: with a close frame ("going away"), or `abrupt`ly without one.
  void closeAll(bool abrupt);

  // Sends an ERROR frame to every connection of the sessions `sessionIds` (of every session
  // when none) and closes it; gives how many it closed.
  std::size_t endSessions(const std::optional<std::vector<std::string>>& sessionIds);

  std::size_t connectionCount() const;
  std::size_t subscriptionCount() const;
  // Open connections whose CONNECT carried an access token of `sessionId`.
  std::size_t connectionCount(std::string_view sessionId) const;
  // Open connections whose CONNECT was left unanswered (stallConnect).
  std::size_t stalledConnectCount() const;

  void setObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }

 private:
  friend class StompSession;

  // For the sessions.
  const QueueServiceSettings& settings() const { return settings_; }
  const Faults& faults() const { return faults_; }
  IdentityProvider::AccessTokenCheck checkToken(std::string_view token) const {
    return checkToken_(token);
  }
  void subscribed(StompSession& session, const StompSession::Subscription& subscription);
  // The session's socket has closed; it is freed on the next turn of the main loop, never
  // inside the signal that reported the close.
  void ended();
  void tell(std::string_view line) const;

  std::string nextMessageId();
  static gboolean reap(gpointer self);

  QueueServiceSettings settings_;
  TokenCheck checkToken_;
  const Faults& faults_;
  std::function<void(std::string_view)> observer_;
  std::vector<std::unique_ptr<StompSession>> sessions_;
  std::map<std::string, std::string, std::less<>> current_;
  std::uint64_t sessionCount_ = 0;
  std::uint64_t messageCount_ = 0;
  guint reapSource_ = 0;
};

}  // namespace pellora::devserver
