/*
 * Assembles the development server and connects its parts. The constructor takes the port, builds
 * the services around one shared set of fault switches, restores saved state, and only then
 * attaches listeners and HTTP handlers. Requests come in through static callbacks that recover the
 * object and pass it to route, while WebSockets go to the queue service. Each order change is
 * first saved and then sent to the boards, and issued tokens trigger the same save.
 */
#include "devserver.h"

#include "async/glib_error.h"
#include "endpoints.h"
#include "http_replies.h"

#include <libsoup/soup.h>

#include <cstdio>

namespace pellora::devserver {

namespace {

// Loopback only: the development server has no TLS and hands out tokens to anyone who asks.
async::GObjectPtr<SoupServer> listeningServer(std::uint16_t port) {
  // The smart pointer owns the server from the start, so the throw below releases it. The
  // exception is built while the GError still exists, and the GError is then freed here because
  // this function owns it.
  auto server = async::adopt(soup_server_new("server-header", "pellora-devserver", nullptr));
  GError* error = nullptr;
  if (!soup_server_listen_local(server.get(), port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    async::GlibError failure(error);
    g_error_free(error);
    throw failure;
  }
  return server;
}

// Asks the server which port it really has, which matters when port 0 let the system choose one.
// It reads the first address without a check, so the server must already be listening. The list
// and its addresses belong to the caller and are freed together.
std::uint16_t portOf(SoupServer* server) {
  GSList* uris = soup_server_get_uris(server);
  const auto port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

std::string base(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

IdentitySettings identitySettings(const DevServerOptions& options, std::uint16_t port) {
  IdentitySettings settings;
  settings.codeLifetime = options.codeLifetime;
  settings.pollInterval = options.pollInterval;
  settings.tokenLifetime = options.tokenLifetime;
  settings.autoApprove = options.autoApprove;
  settings.issuer = base(port) + std::string(kRealmPath);
  return settings;
}

QueueServiceSettings queueSettings(const DevServerOptions& options) {
  QueueServiceSettings settings;
  settings.receiptOnDisconnect = options.receiptOnDisconnect;
  return settings;
}

}  // namespace

DevServer::DevServer(const DevServerOptions& options, Log log, Log problems)
    // The file is read before the port is taken: a bad one stops the start without listening.
    : DevServer(options, std::move(log), std::move(problems),
                options.stateFile ? loadState(*options.stateFile) : DevServerState{}) {}

// Members are initialized in the order the header declares them, not the order written here.
// server_ must precede port_, port_ must precede identity_, and faults_ must precede the parts
// that take a reference to it.
DevServer::DevServer(const DevServerOptions& options, Log log, Log problems,
                     DevServerState restored)
    : log_(std::move(log)),
      problems_(std::move(problems)),
      stateFile_(options.stateFile),
      server_(listeningServer(options.port)),
      port_(portOf(server_.get())),
      faults_(options.faults),
      identity_(identitySettings(options, port_), faults_),
      identityEndpoints_(identity_, url(kVerificationPath)),
      approval_(identity_),
      queue_(
          queueSettings(options),
          [this](std::string_view token) { return identity_.checkAccessToken(token); }, faults_),
      stall_(faults_),
      control_(orders_, queue_, identity_, faults_, stall_) {
  // Restoring comes before the listeners are attached, so loading the saved data does not write it
  // straight back or announce old orders as news.
  identity_.restore(std::move(restored.tokens));
  orders_.restore(std::move(restored.preparing), std::move(restored.ready));
  identity_.setObserver(log_);
  identity_.setIssuedTokensListener([this] { persist(); });
  queue_.setObserver(log_);
  stall_.setObserver(log_);
  control_.setObserver(log_);
  // Saving comes first, so what the boards are told has already been offered to the state file.
  orders_.setListener([this](std::optional<std::int64_t> newlyReady) {
    persist();
    queueChanged(newlyReady);
  });
  // No order change has happened yet, so the starting lists are set by hand; otherwise a board
  // that subscribes before the first change would have nothing current to receive.
  queue_.setCurrent(std::string(kQueueTopic), orders_.snapshot());

  // A null path registers the fallback handler, which gets requests that no more specific handler
  // takes. The raw this pointer given to these handlers is why the destructor removes them.
  soup_server_add_handler(server_.get(), nullptr, &DevServer::onRequest, this, nullptr);
  // The socket's path has an early handler too: a stalled handshake is taken before libsoup
  // answers the upgrade.
  soup_server_add_early_handler(server_.get(), std::string(kQueueSocketPath).c_str(),
                                &DevServer::onSocketHeaders, this, nullptr);
  soup_server_add_websocket_handler(server_.get(), std::string(kQueueSocketPath).c_str(), nullptr,
                                    nullptr, &DevServer::onSocket, this, nullptr);

  if (options.simulatePeriod) {
    simulator_ = std::make_unique<KitchenSimulator>(orders_, *options.simulatePeriod);
    // A board that connects at once finds a kitchen already at work (a restored queue is one).
    if (orders_.preparing().empty() && orders_.ready().empty()) {
      // The listener is already attached, so changes made by these steps are saved and published
      // like later ones. A restored queue with any order in it skips them and keeps its contents.
      for (int i = 0; i < 4; ++i) simulator_->step();
    }
    simulator_->start();
  }
}

DevServer::~DevServer() {
  // The simulator goes first because it works on orders_, and then the handlers, which hold a
  // pointer to this object. After that no new request can reach members that are about to be
  // destroyed.
  simulator_.reset();
  soup_server_remove_handler(server_.get(), std::string(kQueueSocketPath).c_str());
  soup_server_remove_handler(server_.get(), nullptr);
  soup_server_disconnect(server_.get());
}

std::string DevServer::url(std::string_view path) const {
  return base(port_) + std::string(path);
}

// libsoup calls back through a plain C function pointer, so this is static and gets the object
// from the user data given at registration.
void DevServer::onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                          GHashTable* query, gpointer self) {
  static_cast<DevServer*>(self)->route(message, path, query);
}

void DevServer::onSocketHeaders(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                gpointer self) {
  static_cast<DevServer*>(self)->stall_.offer(message);
}

void DevServer::onSocket(SoupServer*, SoupServerMessage*, const char*,
                         SoupWebsocketConnection* socket, gpointer self) {
  static_cast<DevServer*>(self)->queue_.accept(socket);
}

void DevServer::route(SoupServerMessage* message, std::string_view path, GHashTable* query) {
  if (path == kDeviceAuthorizationPath) return identityEndpoints_.deviceAuthorization(message);
  if (path == kTokenPath) return identityEndpoints_.token(message);
  if (path == kVerificationPath) return approval_.handle(message, query);
  // The slash is part of the comparison, so a longer name that merely begins with the control
  // prefix falls through to the 404, as does the bare prefix.
  if (path.starts_with(std::string(kControlPath) + "/")) return control_.handle(message, path);
  replyError(message, 404, "not found");
}

// Writes the complete state each time, tokens and both order lists together, whichever of them
// changed. Without a state file it does nothing.
void DevServer::persist() {
  if (!stateFile_) return;
  try {
    saveState(*stateFile_, {identity_.issuedTokens(), orders_.preparing(), orders_.ready()});
  } catch (const StateFileError& error) {
    // The server goes on: a lost save costs the next restart its memory, not this run.
    const std::string line = std::string("cannot save the state: ") + error.what();
    // The problems callback replaces standard error and is not an addition to it, so each failure
    // is reported in one place.
    if (problems_) {
      problems_(line);
    } else {
      std::fprintf(stderr, "pellora-devserver: %s\n", line.c_str());
    }
  }
}

void DevServer::queueChanged(std::optional<std::int64_t> newlyReady) {
  const std::string topic(kQueueTopic);
  // Late subscribers get the lists without the announcement: the overlay is for the moment an
  // order becomes ready, not for every reconnection afterwards.
  queue_.setCurrent(topic, orders_.snapshot());
  queue_.publish(topic, orders_.snapshot(newlyReady));
}

}  // namespace pellora::devserver
