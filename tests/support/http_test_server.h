#pragma once

#include "async/date_time.h"
#include "async/gobject_ptr.h"

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace pellora::testing {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
  // Every header, by its name in lower case.
  std::map<std::string, std::string> headers;
  // The installed clock's time on arrival (the virtual time when a test runs a VirtualClock).
  async::DateTime at;
};

// What the server answers to one request.
struct Reply {
  unsigned status = 200;
  std::string contentType = "application/json";
  std::string body;
  // Keeps the request open without an answer until the client gives up or the server ends.
  bool neverAnswer = false;

  static Reply json(unsigned status, std::string body) {
    return {status, "application/json", std::move(body)};
  }
  static Reply text(unsigned status, std::string contentType, std::string body) {
    return {status, std::move(contentType), std::move(body)};
  }
  static Reply never() { return {0, "", "", true}; }
};

// An HTTP (or HTTPS) server in the test process on 127.0.0.1 with an ephemeral port, on the
// default main context: it answers while the test pumps the loop (runUntil, runTask). Paths
// without a handler get 404.
class HttpTestServer {
 public:
  HttpTestServer();
  // HTTPS with `certificate` (which holds its private key).
  explicit HttpTestServer(GTlsCertificate* certificate);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // The full address of `path` on this server.
  std::string url(std::string_view path) const;

  // Answers requests to `path` with `replies` in turn; the last one repeats.
  void script(const std::string& path, std::vector<Reply> replies);
  // Answers each request to `path` with what `handler` gives for it.
  void handle(const std::string& path, std::function<Reply(const RecordedRequest&)> handler);

  // Every request received, in order of arrival.
  const std::vector<RecordedRequest>& requests() const { return requests_; }

  // Requests held open by Reply::never(), in order of arrival.
  std::size_t unansweredCount() const { return unanswered_.size(); }
  // Whether the client closed the connection of the `index`th unanswered request (libsoup does
  // not notice that on a paused message, so this reads the socket itself).
  bool unansweredClosedByClient(std::size_t index) const;

  // A port on 127.0.0.1 where nothing listens, for refused connections.
  static guint16 closedPort();

  // The server goes down: its connections close and new ones are refused, until listenAgain()
  // listens on the same port (and so the same addresses) as before.
  void stopListening();
  void listenAgain();

 private:
  static void onRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                        GHashTable* query, gpointer self);
  void answer(SoupServerMessage* message, const char* path);

  async::GObjectPtr<SoupServer> server_;
  std::string scheme_;
  guint16 port_ = 0;
  std::map<std::string, std::function<Reply(const RecordedRequest&)>> handlers_;
  std::vector<RecordedRequest> requests_;
  std::vector<async::GObjectPtr<SoupServerMessage>> unanswered_;
};

}  // namespace pellora::testing
