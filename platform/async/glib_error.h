/*
 * Carries a GError's domain, code and message as a C++ exception, so that a catcher can tell
 * cancellation and timeout from other failures.
 */
#pragma once

#include <gio/gio.h>

#include <stdexcept>
#include <string>

namespace pellora::async {

// A GError turned into an exception, so it can travel through co_await.
class GlibError : public std::runtime_error {
 public:
  GlibError(GQuark domain, int code, const std::string& message)
      : std::runtime_error(message), domain(domain), code(code) {}
  // Copies the message and leaves `error` with the caller, who still has to free it; it must not
  // be null.
  explicit GlibError(const GError* error) : GlibError(error->domain, error->code, error->message) {}

  static GlibError cancelledError() {
    return GlibError(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  }
  bool cancelled() const { return domain == G_IO_ERROR && code == G_IO_ERROR_CANCELLED; }
  bool timedOut() const { return domain == G_IO_ERROR && code == G_IO_ERROR_TIMED_OUT; }

  GQuark domain;
  int code;
};

}  // namespace pellora::async
