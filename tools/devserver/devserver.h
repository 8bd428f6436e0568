#pragma once

#include "approval_endpoint.h"
#include "async/gobject_ptr.h"
#include "control_api.h"
#include "devserver_options.h"
#include "faults.h"
#include "handshake_stall.h"
#include "identity_endpoints.h"
#include "identity_provider.h"
#include "kitchen_simulator.h"
#include "order_queue.h"
#include "queue_service.h"
#include "state_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace pellora::devserver {

// Both of the board's servers on one port of 127.0.0.1: the identity provider's realm, the
// approval page, the queue service and the control API, on the default main context. Listening
// starts in the constructor (which throws async::GlibError when the port is taken). With a state
// file, the issued tokens and the orders come from it at start and go back to it after every
// change (the constructor throws StateFileError when the file cannot be read).
class DevServer {
 public:
  // Receives a line for people at each notable event; never a token or a code.
  using Log = std::function<void(std::string_view)>;

  // `problems` receives a line for each failure the server survives (a state file that cannot
  // be saved); without it the line goes to standard error.
  explicit DevServer(const DevServerOptions& options, Log log = {}, Log problems = {});
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path = {}) const;

  OrderQueue& orders() { return orders_; }
  QueueService& queue() { return queue_; }

 private:
  DevServer(const DevServerOptions& options, Log log, Log problems, DevServerState restored);
  static void onRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                        GHashTable* query, gpointer self);
  static void onSocketHeaders(SoupServer* server, SoupServerMessage* message, const char* path,
                              GHashTable* query, gpointer self);
  static void onSocket(SoupServer* server, SoupServerMessage* message, const char* path,
                       SoupWebsocketConnection* socket, gpointer self);
  void route(SoupServerMessage* message, std::string_view path, GHashTable* query);
  void queueChanged(std::optional<std::int64_t> newlyReady);
  // Writes what must outlive a restart to the state file, if there is one.
  void persist();

  Log log_;
  Log problems_;
  std::optional<std::string> stateFile_;
  async::GObjectPtr<SoupServer> server_;
  std::uint16_t port_ = 0;
  // Before everything that reads it.
  Faults faults_;
  IdentityProvider identity_;
  IdentityEndpoints identityEndpoints_;
  ApprovalEndpoint approval_;
  OrderQueue orders_;
  QueueService queue_;
  HandshakeStall stall_;
  ControlApi control_;
  std::unique_ptr<KitchenSimulator> simulator_;
};

}  // namespace pellora::devserver
