#pragma once

#include "faults.h"
#include "handshake_stall.h"
#include "identity_provider.h"
#include "order_queue.h"
#include "queue_service.h"

#include <functional>
#include <string_view>

typedef struct _SoupServerMessage SoupServerMessage;

namespace pellora::devserver {

// JSON over HTTP under /control, for demos and tests:
//   POST /control/orders {"number": N}      a new order, preparing
//   POST /control/orders/N/ready            preparing -> ready (announced as newly ready)
//   POST /control/orders/N/collect          ready -> gone
//   POST /control/drop [{"abrupt": true}]   closes every WebSocket (abrupt: no close frame)
//   GET  /control/state                     the queue, the number of connections and of
//                                           stalled handshakes and CONNECTs
// Successful calls answer with the state. Queue changes are broadcast by the OrderQueue's
// listener, so they reach the boards exactly as the kitchen simulator's do.
//
// Faults (see Faults), so a test can switch them without restarting the server:
//   GET  /control/faults                    {"refuseRenewals": false, "stallHandshake": false,
//                                            "stallConnect": false, "noHeartBeats": false,
//                                            "refuseConnect": false}
//   POST /control/faults {"stallConnect": true, ...}
//                                           switches the faults named, leaves the others;
//                                           answers with all of them
// Sessions: one per sign-in, named by the session_state of the token replies:
//   GET  /control/sessions                  {"sessions": [{"session": ID, "ended": false,
//                                            "connections": N}, ...]}
//   POST /control/sessions/end [{"session": ID}]
//                                           ends that session (every session without one): its
//                                           refresh token is refused (invalid_grant), its access
//                                           token is refused on CONNECT, and its connections get
//                                           an ERROR frame and are closed; answers
//                                           {"ended": [ID, ...], "closedConnections": N}, or 404
//                                           for an ID the server does not know
class ControlApi {
 public:
  ControlApi(OrderQueue& orders, QueueService& queue, IdentityProvider& identity, Faults& faults,
             const HandshakeStall& stall)
      : orders_(orders), queue_(queue), identity_(identity), faults_(faults), stall_(stall) {}

  void handle(SoupServerMessage* message, std::string_view path);

  // Receives a line for people when faults are switched or sessions ended.
  void setObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }

 private:
  void addOrder(SoupServerMessage* message);
  void changeOrder(SoupServerMessage* message, std::string_view number, std::string_view action);
  void drop(SoupServerMessage* message);
  void replyState(SoupServerMessage* message);
  void switchFaults(SoupServerMessage* message);
  void replySessions(SoupServerMessage* message);
  void endSessions(SoupServerMessage* message);
  void tell(std::string_view line) const;

  OrderQueue& orders_;
  QueueService& queue_;
  IdentityProvider& identity_;
  Faults& faults_;
  const HandshakeStall& stall_;
  std::function<void(std::string_view)> observer_;
};

}  // namespace pellora::devserver
