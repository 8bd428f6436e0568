#include "sped_up_clock.h"

#include <glib.h>

#include <filesystem>

namespace pellora::testing {

SpedUpClock::SpedUpClock()
    : origin_(std::chrono::steady_clock::now()), wallOrigin_(std::chrono::system_clock::now()) {}

bool SpedUpClock::available() {
  return std::filesystem::exists(PELLORA_LIBFAKETIME);
}

std::chrono::system_clock::time_point SpedUpClock::now() const {
  const auto sinceOrigin = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - origin_);
  return wallOrigin_ + sinceOrigin * rate + skipped_;
}

std::map<std::string, std::string> SpedUpClock::environment() const {
  // libfaketime starts a process's clock at its real start plus the offset and runs it `rate`
  // times as fast from there: this offset puts it where the shared clock is now.
  const auto offset = now() - std::chrono::system_clock::now();
  std::string preload = PELLORA_LIBFAKETIME;
  if (const char* other = g_getenv("LD_PRELOAD"); other != nullptr && *other != '\0') {
    preload += std::string(":") + other;
  }
  return {
      {"LD_PRELOAD", preload},
      {"FAKETIME", "+" + std::to_string(std::chrono::round<std::chrono::seconds>(offset).count()) +
                       " x" + std::to_string(rate)},
      // File times stay real: caches such as fontconfig's compare them with what they recorded.
      {"NO_FAKE_STAT", "1"},
  };
}

}  // namespace pellora::testing
