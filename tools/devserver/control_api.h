#pragma once

#include "order_queue.h"
#include "queue_service.h"

#include <string_view>

typedef struct _SoupServerMessage SoupServerMessage;

namespace pellora::devserver {

// JSON over HTTP under /control, for demos and tests:
//   POST /control/orders {"number": N}      a new order, preparing
//   POST /control/orders/N/ready            preparing -> ready (announced as newly ready)
//   POST /control/orders/N/collect          ready -> gone
//   POST /control/drop [{"abrupt": true}]   closes every WebSocket (abrupt: no close frame)
//   GET  /control/state                     the queue and the number of connections
// Successful calls answer with the state. Queue changes are broadcast by the OrderQueue's
// listener, so they reach the boards exactly as the kitchen simulator's do.
class ControlApi {
 public:
  ControlApi(OrderQueue& orders, QueueService& queue) : orders_(orders), queue_(queue) {}

  void handle(SoupServerMessage* message, std::string_view path);

 private:
  void addOrder(SoupServerMessage* message);
  void changeOrder(SoupServerMessage* message, std::string_view number, std::string_view action);
  void drop(SoupServerMessage* message);
  void replyState(SoupServerMessage* message);

  OrderQueue& orders_;
  QueueService& queue_;
};

}  // namespace pellora::devserver
