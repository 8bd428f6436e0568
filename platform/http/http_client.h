#pragma once

#include "async/gobject_ptr.h"
#include "async/task.h"
#include "http/form_encoding.h"
#include "http/http_body.h"

#include <gio/gio.h>

#include <chrono>
#include <string>

typedef struct _SoupSession SoupSession;

namespace pellora::http {

// A reply with a status from 200 to 299.
struct HttpResponse {
  unsigned status = 0;
  HttpBody body;
};

// One libsoup session: no base address (every request names its full address), no headers of
// our own, no logging. TLS certificates are always verified; the system's CA store is used
// unless a test hands in a database with its own test CA.
class HttpClient {
 public:
  // libsoup bounds connecting and each read by one and the same time-out, so both must be equal.
  HttpClient(std::chrono::seconds connectTimeout, std::chrono::seconds receiveTimeout,
             GTlsDatabase* trustedCertificates = nullptr);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // POSTs `fields` as application/x-www-form-urlencoded to `url`. Gives the reply for a status
  // from 200 to 299; throws HttpClientError otherwise: `badResponse` with the status and decoded
  // body for any other status, `cancelled` as soon as `token` is cancelled (also when it already
  // is, without sending anything). The client may be destroyed while requests are in flight.
  async::Task<HttpResponse> postForm(std::string url, FormFields fields, GCancellable* token);

  // The time-out of the session as libsoup holds it.
  std::chrono::seconds timeout() const;

 private:
  async::GObjectPtr<SoupSession> session_;
};

}  // namespace pellora::http
