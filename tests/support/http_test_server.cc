/*
 * Runs a libsoup server inside the test process, records each request and answers it from a table
 * of handlers keyed by path. One catch-all libsoup handler leads to answer(), which stores the
 * request, looks up its path and sends the reply, or pauses the message and keeps it in
 * `unanswered_`. script() is built on handle(), so both fill the same table. Everything happens on
 * the main loop, so a test that blocks without pumping it gets no answers. Shutting down likewise
 * pumps the loop to let connections close.
 */
#include "http_test_server.h"

#include "async/clock.h"
#include "async/glib_error.h"
#include "virtual_clock.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace pellora::testing {

namespace {

using async::GCharPtr;

void listen(SoupServer* server, guint16 port, bool https) {
  const auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                            (https ? SOUP_SERVER_LISTEN_HTTPS : 0));
  GError* error = nullptr;
  if (!soup_server_listen_local(server, port, options, &error)) {
    // The exception is built while the error still exists, which is freed before the throw.
    async::GlibError failure(error);
    g_error_free(error);
    throw failure;
  }
}

async::GObjectPtr<SoupServer> listeningServer(GTlsCertificate* certificate) {
  auto server = async::adopt(certificate ? soup_server_new("tls-certificate", certificate, nullptr)
                                         : soup_server_new(nullptr, nullptr));
  // Port 0 lets the system pick a free one, which portOf() reads back afterwards.
  listen(server.get(), 0, certificate != nullptr);
  return server;
}

// Counts this process's threads whose name starts with "pool", read from /proc. A thread that ends
// between the listing and the read has no name left to read and is not counted.
int sharedWorkerThreads() {
  int count = 0;
  if (GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr)) {
    while (const char* task = g_dir_read_name(tasks)) {
      gchar* name = nullptr;
      const std::string path = std::string("/proc/self/task/") + task + "/comm";
      if (g_file_get_contents(path.c_str(), &name, nullptr, nullptr) &&
          g_str_has_prefix(name, "pool")) {
        ++count;
      }
      g_free(name);
    }
    g_dir_close(tasks);
  }
  return count;
}

// The TLS handshakes run in GLib's shared worker threads, and g++ 12's LeakSanitizer crashes on
// the dynamic thread-local storage that GnuTLS leaves there. Ending those threads (they are
// idle once the test's requests are over) keeps the leak check of HTTPS tests working.
void endSharedWorkerThreads() {
  // GLib stops only idle threads, and they take a moment to end, so this asks again every 10 ms,
  // up to 300 times: about 3 seconds at most, after which it goes on regardless.
  for (int attempt = 0; attempt < 300 && sharedWorkerThreads() > 0; ++attempt) {
    g_thread_pool_stop_unused_threads();
    g_usleep(10'000);
  }
}

// Needs a server that already listens, as the first address in the list is used unchecked. The
// list and its URIs belong to the caller and are freed here.
guint16 portOf(SoupServer* server) {
  GSList* uris = soup_server_get_uris(server);
  const auto port = static_cast<guint16>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

}  // namespace

HttpTestServer::HttpTestServer() : HttpTestServer(nullptr) {}

// The initializers rely on the order of the members in the class: `server_` must be listening
// before `port_` is read from it.
HttpTestServer::HttpTestServer(GTlsCertificate* certificate)
    : server_(listeningServer(certificate)),
      scheme_(certificate ? "https" : "http"),
      port_(portOf(server_.get())) {
  soup_server_add_handler(server_.get(), nullptr, &HttpTestServer::onRequest, this, nullptr);
}

HttpTestServer::~HttpTestServer() {
  // Held requests are paused, so each gets a 503 and is resumed before the server disconnects.
  for (auto& message : unanswered_) {
    soup_server_message_set_status(message.get(), SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
    soup_server_message_unpause(message.get());
  }
  // The handler carries a bare `this`, so it is removed before the loop is pumped below; a late
  // request must not reach an object that is being destroyed.
  soup_server_remove_handler(server_.get(), nullptr);
  soup_server_disconnect(server_.get());
  unanswered_.clear();
  pumpMainContext();  // lets the server's connections go
  if (scheme_ == "https") endSharedWorkerThreads();
}

std::string HttpTestServer::url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpTestServer::script(const std::string& path, std::vector<Reply> replies) {
  // The counter is shared because std::function may copy the lambda, and all copies must advance
  // together.
  auto next = std::make_shared<std::size_t>(0);
  handle(path, [replies = std::move(replies), next](const RecordedRequest&) {
    // With two replies the index runs 0, 1, 1 and so on, so the last repeats. `replies` must hold
    // at least one entry: with none, at() throws on the first request.
    const std::size_t index = std::min(*next, replies.size() - 1);
    ++*next;
    return replies.at(index);
  });
}

void HttpTestServer::handle(const std::string& path,
                            std::function<Reply(const RecordedRequest&)> handler) {
  // Replaces an earlier handler or script for the path; a new script starts from its first reply.
  handlers_[path] = std::move(handler);
}

bool HttpTestServer::unansweredClosedByClient(std::size_t index) const {
  GSocket* socket = soup_server_message_get_socket(unanswered_.at(index).get());
  // Checks without waiting. A quiet open connection is not readable and gives false; a closed one
  // counts as readable, and the read then returns 0 bytes, the end of the stream.
  if (!(g_socket_condition_check(socket, G_IO_IN) & (G_IO_IN | G_IO_HUP))) return false;
  char byte;
  return g_socket_receive(socket, &byte, 1, nullptr, nullptr) == 0;
}

guint16 HttpTestServer::closedPort() {
  auto listener = async::adopt(g_socket_listener_new());
  // Binding to port 0 yields a free port, and closing the listener makes connections to it fail.
  auto address = async::adopt(g_inet_socket_address_new_from_string("127.0.0.1", 0));
  GSocketAddress* bound = nullptr;
  g_socket_listener_add_address(listener.get(), address.get(), G_SOCKET_TYPE_STREAM,
                                G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_socket_listener_close(listener.get());
  return port;
}

void HttpTestServer::stopListening() {
  // Held requests are dropped here without the 503 that the destructor gives them. Handlers and
  // recorded requests stay, so listenAgain() continues with the same answers and script positions.
  unanswered_.clear();
  soup_server_disconnect(server_.get());
  pumpMainContext();
}

void HttpTestServer::listenAgain() {
  listen(server_.get(), port_, scheme_ == "https");
}

void HttpTestServer::onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                               GHashTable*, gpointer self) {
  static_cast<HttpTestServer*>(self)->answer(message, path);
}

void HttpTestServer::answer(SoupServerMessage* message, const char* path) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const char* contentType = soup_message_headers_get_one(headers, "Content-Type");
  RecordedRequest request{
      soup_server_message_get_method(message),
      path,
      contentType ? contentType : "",
      std::string(body->data ? body->data : "", static_cast<std::size_t>(body->length)),
      {},
      async::clock().now()};
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer all) {
        // Lower case makes lookups independent of how the client spelled the name. When a header
        // is repeated, the last value wins.
        GCharPtr lower(g_ascii_strdown(name, -1));
        (*static_cast<std::map<std::string, std::string>*>(all))[lower.get()] = value;
      },
      &request.headers);
  // Recorded before the lookup, so requests that end in a 404 or are never answered are listed
  // too.
  requests_.push_back(std::move(request));

  const auto handler = handlers_.find(path);
  if (handler == handlers_.end()) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  const Reply reply = handler->second(requests_.back());
  if (reply.neverAnswer) {
    // Without the pause libsoup would send a response as soon as this handler returns. The
    // retained reference keeps the message for the destructor and for unansweredClosedByClient().
    soup_server_message_pause(message);
    unanswered_.push_back(async::retain(message));
    return;
  }
  soup_server_message_set_status(message, reply.status, nullptr);
  // The body is copied because `reply` ends with this function. An empty content type is passed as
  // null, so no such header is set.
  soup_server_message_set_response(message,
                                   reply.contentType.empty() ? nullptr : reply.contentType.c_str(),
                                   SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
}

}  // namespace pellora::testing

// libsoup 3.2 leaks every socket its server accepts and its listener's address. The suppressions
// for that (tests/sanitizer/lsan.supp) match only when AddressSanitizer unwinds through GLib,
// which has no frame pointers: the fast unwinder stops at g_malloc. So the test programs that
// run this server unwind the slow way. The environment's ASAN_OPTIONS still override this.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
