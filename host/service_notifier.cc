#include "service_notifier.h"

#include "service/service_manager.h"

#include <systemd/sd-daemon.h>

#include <chrono>
#include <cstdint>

namespace pellora::host {

ServiceNotifier::ServiceNotifier() {
  std::uint64_t watchdogMicroseconds = 0;
  // The environment stays: the pings need NOTIFY_SOCKET for as long as the board runs.
  if (sd_watchdog_enabled(0, &watchdogMicroseconds) <= 0 || watchdogMicroseconds == 0) return;
  // Pinged from the main loop, so a loop that hangs stops the pings and systemd restarts us.
  const auto period = async::Duration(static_cast<std::int64_t>(watchdogMicroseconds / 2));
  pings_ = async::PeriodicTimer::every(period, [] { service::notifyServiceManager("WATCHDOG=1"); });
}

void ServiceNotifier::ready() {
  if (ready_) return;
  ready_ = true;
  service::notifyServiceManager("READY=1");
}

}  // namespace pellora::host
