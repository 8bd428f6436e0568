/*
 * Builds the request exception either from a kind and a description or from a reply's status and
 * body, and gives the kinds their names.
 */
#include "http/http_error.h"

#include <utility>

namespace pellora::http {

HttpClientError::HttpClientError(Kind kind, const std::string& description)
    : std::runtime_error(description), kind_(kind) {}

// The message holds just the number, as in "HTTP status 404"; the body is reachable only through
// body().
HttpClientError::HttpClientError(unsigned status, HttpBody body)
    : std::runtime_error("HTTP status " + std::to_string(status)),
      kind_(Kind::badResponse),
      status_(status),
      body_(std::move(body)) {}

const char* toString(HttpClientError::Kind kind) {
  switch (kind) {
    case HttpClientError::Kind::cancelled:
      return "cancelled";
    case HttpClientError::Kind::timeout:
      return "timeout";
    case HttpClientError::Kind::connection:
      return "connection";
    case HttpClientError::Kind::tls:
      return "tls";
    case HttpClientError::Kind::badResponse:
      return "badResponse";
    case HttpClientError::Kind::other:
      return "other";
  }
  // Reached only by a value outside the enumeration.
  return "other";
}

}  // namespace pellora::http
