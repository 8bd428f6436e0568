#pragma once

#include "http/http_body.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace pellora::http {

// Why a request failed. Descriptions never contain a request body: the bodies carry codes and
// tokens.
class HttpClientError : public std::runtime_error {
 public:
  enum class Kind {
    cancelled,    // the request's cancellation token was cancelled
    timeout,      // connecting or waiting for the reply took longer than the time-out
    connection,   // no connection: refused, reset, name not resolved, network unreachable
    tls,          // the TLS handshake failed, for instance an untrusted certificate
    badResponse,  // the reply came with a status outside 200-299; status() and body() hold it
    other,        // anything else (an unusable address, a reply that is not HTTP)
  };

  HttpClientError(Kind kind, const std::string& description);
  // A reply with an error status.
  HttpClientError(unsigned status, HttpBody body);

  Kind kind() const { return kind_; }
  // The reply's status, for `badResponse` only.
  std::optional<unsigned> status() const { return status_; }
  // The reply's decoded body, for `badResponse` only.
  const std::optional<HttpBody>& body() const { return body_; }

 private:
  Kind kind_;
  std::optional<unsigned> status_;
  std::optional<HttpBody> body_;
};

const char* toString(HttpClientError::Kind kind);

}  // namespace pellora::http
