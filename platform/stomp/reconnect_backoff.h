#pragma once

#include <chrono>
#include <functional>

namespace pellora::stomp {

// The waits between connection attempts. The first wait after a session ends is `first`, exactly,
// so a single drop always reconnects at the same moment. While attempts keep failing, each wait
// doubles up to `longest` and is drawn at random between half of it and all of it: boards that
// lost their server together spread out instead of retrying in step, and a server that is coming
// back is not met by all of them at once.
class ReconnectBackoff {
 public:
  // A number in [0, 1) for each drawn wait.
  using Random = std::function<double()>;

  // `longest` at or below `first` means no backoff: every wait is `first`. An empty `random`
  // draws from a generator of the process's own, seeded once from the system.
  ReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest,
                   Random random);

  // The wait before the next attempt; each call counts as one more failed attempt.
  std::chrono::milliseconds next();
  // A session was established: the next wait is `first` again.
  void reset() { failures_ = 0; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds longest_;
  Random random_;
  int failures_ = 0;
};

}  // namespace pellora::stomp
