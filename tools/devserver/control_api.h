#pragma once

#include "faults.h"
#include "handshake_stall.h"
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
class ControlApi {
 public:
  ControlApi(OrderQueue& orders, QueueService& queue, Faults& faults, const HandshakeStall& stall)
      : orders_(orders), queue_(queue), faults_(faults), stall_(stall) {}

  void handle(SoupServerMessage* message, std::string_view path);

  // Receives a line for people when faults are switched.
  void setObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }

 private:
  void addOrder(SoupServerMessage* message);
  void changeOrder(SoupServerMessage* message, std::string_view number, std::string_view action);
  void drop(SoupServerMessage* message);
  void replyState(SoupServerMessage* message);
  void switchFaults(SoupServerMessage* message);
  void tell(std::string_view line) const;

  OrderQueue& orders_;
  QueueService& queue_;
  Faults& faults_;
  const HandshakeStall& stall_;
  std::function<void(std::string_view)> observer_;
};

}  // namespace pellora::devserver
