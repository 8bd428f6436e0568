// Parses arbitrary text as a stored token expiry and writes it back the way the token store
// does.
#include "async/date_time.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Local time without daylight saving, so that every local text names exactly one instant and
// the round trip below can be exact.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = pellora::async::DateTime::parseIso8601(text);
  if (!parsed) return 0;
  (void)parsed->toString();
  (void)parsed->toIso8601();
  // The stored form reads back as the same instant.
  const auto again = pellora::async::DateTime::parseIso8601(parsed->toLocal().toIso8601());
  if (!again || again->microsecondsSinceEpoch() != parsed->microsecondsSinceEpoch()) {
    __builtin_trap();
  }
  return 0;
}
