/*
 * Sends form POSTs through a libsoup session and sorts the outcome into a response or a typed
 * error. postForm encodes the fields, starts the asynchronous send through gioCall and stays
 * suspended until the reply's bytes are there. readReply then decodes the body and judges the
 * status, while GLib errors go through translate. The time-out is fixed when the session is
 * constructed and applies to each request made with it.
 */
#include "http/http_client.h"

#include "async/gio_call.h"
#include "async/glib_error.h"
#include "http/http_error.h"

#include <libsoup/soup.h>

#include <stdexcept>
#include <utility>

namespace pellora::http {

namespace {

using async::GlibError;
using Kind = HttpClientError::Kind;

HttpClientError translate(const GlibError& error) {
  // GIO reports cancellation and time-outs as G_IO_ERROR codes, so they are tested first; the
  // domain test further down would turn them into connection failures.
  if (error.cancelled()) return HttpClientError(Kind::cancelled, "HTTP request cancelled");
  if (error.timedOut()) return HttpClientError(Kind::timeout, "HTTP request timed out");
  if (error.domain == G_TLS_ERROR) {
    return HttpClientError(Kind::tls, std::string("TLS failure: ") + error.what());
  }
  if (error.domain == G_IO_ERROR || error.domain == G_RESOLVER_ERROR) {
    return HttpClientError(Kind::connection, std::string("connection failure: ") + error.what());
  }
  return HttpClientError(Kind::other, std::string("HTTP request failed: ") + error.what());
}

HttpResponse readReply(SoupMessage* message, GBytes* bytes) {
  const unsigned status = soup_message_get_status(message);
  const char* contentType =
      soup_message_headers_get_one(soup_message_get_response_headers(message), "Content-Type");
  gsize size = 0;
  // An empty GBytes may give a null pointer, which std::string must not be built from; "" with
  // size 0 takes its place.
  const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
  HttpBody body = decodeBody(contentType ? contentType : "", std::string(data ? data : "", size));
  // The body is decoded before this test, so a 404 with a JSON body still hands that JSON to
  // whoever catches the error.
  if (status < 200 || status > 299) throw HttpClientError(status, std::move(body));
  return HttpResponse{status, std::move(body)};
}

}  // namespace

HttpClient::HttpClient(std::chrono::seconds connectTimeout, std::chrono::seconds receiveTimeout,
                       GTlsDatabase* trustedCertificates) {
  // The session property is a guint of seconds in which 0 means no time-out, so zero and negative
  // values are refused, and the upper bound keeps the cast below from truncating.
  if (connectTimeout != receiveTimeout || connectTimeout.count() <= 0 ||
      connectTimeout.count() > G_MAXUINT) {
    throw std::invalid_argument("HttpClient: connect and receive time-outs must be equal");
  }
  session_ = async::adopt(soup_session_new_with_options(
      "timeout", static_cast<guint>(connectTimeout.count()), nullptr));
  if (trustedCertificates) {
    g_object_set(session_.get(), "tls-database", trustedCertificates, nullptr);
  }
}

HttpClient::~HttpClient() = default;

std::chrono::seconds HttpClient::timeout() const {
  guint seconds = 0;
  g_object_get(session_.get(), "timeout", &seconds, nullptr);
  return std::chrono::seconds(seconds);
}

async::Task<HttpResponse> HttpClient::postForm(std::string url, FormFields fields,
                                               GCancellable* token) {
  // Held by this frame, so nothing below touches the client after the first wait.
  auto session = async::retain(session_.get());
  // The frame's copy of the `token` parameter is a bare pointer, so the coroutine holds its own
  // reference across the wait.
  auto tokenRef = async::retain(token);
  if (token && g_cancellable_is_cancelled(token)) {
    throw HttpClientError(Kind::cancelled, "HTTP request cancelled");
  }

  auto message = async::adopt(soup_message_new(SOUP_METHOD_POST, url.c_str()));
  // libsoup gives null for an address it cannot parse.
  if (!message) throw HttpClientError(Kind::other, "unusable request address");
  const std::string encoded = formEncode(fields);
  // g_bytes_new copies the text, so the request body does not depend on `encoded`.
  async::GBytesPtr requestBody(g_bytes_new(encoded.data(), encoded.size()));
  soup_message_set_request_body_from_bytes(message.get(), "application/x-www-form-urlencoded",
                                           requestBody.get());

  // Bare pointers are enough for the lambda, because `session` and `message` stay in this frame
  // until the call has finished.
  SoupSession* rawSession = session.get();
  SoupMessage* rawMessage = message.get();
  auto start = [rawSession, rawMessage](GCancellable* c, GAsyncReadyCallback done, gpointer data) {
    soup_session_send_and_read_async(rawSession, rawMessage, G_PRIORITY_DEFAULT, c, done, data);
  };
  auto finish = [](GObject* source, GAsyncResult* result, GError** error) {
    return async::GBytesPtr(soup_session_send_and_read_finish(SOUP_SESSION(source), result, error));
  };

  try {
    async::GBytesPtr reply = co_await async::gioCall(tokenRef.get(), start, finish);
    // An HttpClientError thrown by readReply is not a GlibError, so it passes the handler below
    // with its status and body untouched.
    co_return readReply(rawMessage, reply.get());
  } catch (const GlibError& error) {
    throw translate(error);
  }
}

}  // namespace pellora::http
