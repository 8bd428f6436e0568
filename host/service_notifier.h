#pragma once

#include "async/clock.h"

namespace pellora::host {

// Tells a supervising systemd how the board is doing, only when systemd asked for it through
// the environment it sets (NOTIFY_SOCKET, WATCHDOG_USEC): that it is ready, and, while the main
// loop turns, that it is alive (pings at half the watchdog's period). Without that environment
// it does nothing.
class ServiceNotifier {
 public:
  // Starts the watchdog's pings.
  ServiceNotifier();
  ServiceNotifier(const ServiceNotifier&) = delete;
  ServiceNotifier& operator=(const ServiceNotifier&) = delete;

  // The board has drawn its first frame; later calls say nothing more.
  void ready();

 private:
  async::PeriodicTimer pings_;
  bool ready_ = false;
};

}  // namespace pellora::host
