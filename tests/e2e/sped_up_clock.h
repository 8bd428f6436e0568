#pragma once

#include <chrono>
#include <map>
#include <string>

namespace pellora::testing {

// One clock for the board and the development server that runs `rate` times as fast as the real
// one, so the board's real delays (15 s before the connection notice, the 30 s connection
// time-out, the 30 s between renewals) pass in a fraction of the time. libfaketime is preloaded
// into each process started with environment(); it speeds up the wall clock, the monotonic clock
// that GLib's timers read, and the time-outs of poll, which GLib's main loop sleeps in.
// Processes started at different moments still agree on the wall clock, which started with this
// object, so the expiry of a token one of them issued means the same to the other.
class SpedUpClock {
 public:
  static constexpr int rate = 10;

  SpedUpClock();

  // Whether libfaketime is installed (scripts/setup installs the Debian package faketime).
  static bool available();

  // What the clock reads now.
  std::chrono::system_clock::time_point now() const;
  // The environment of a process started now on this clock.
  std::map<std::string, std::string> environment() const;
  // Sets the clock of processes started from now on `by` further ahead, as if everything had
  // been switched off that long. Processes running keep their clock.
  void skip(std::chrono::seconds by) { skipped_ += by; }

  // The real time in which `span` of this clock passes.
  static constexpr std::chrono::milliseconds real(std::chrono::milliseconds span) {
    return span / rate;
  }

 private:
  std::chrono::steady_clock::time_point origin_;
  std::chrono::system_clock::time_point wallOrigin_;
  std::chrono::seconds skipped_{0};
};

}  // namespace pellora::testing
