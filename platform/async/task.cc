#include "async/task.h"

#include <glib.h>

#include <exception>
#include <stdexcept>

namespace pellora::async::detail {

void reportDetachedFailure(std::exception_ptr error) noexcept {
  // A spawned step must handle its own errors; one that escapes is a programming fault.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    g_critical("a spawned task failed: %s", e.what());
  } catch (...) {
    g_critical("a spawned task failed with an unknown exception");
  }
}

}  // namespace pellora::async::detail
