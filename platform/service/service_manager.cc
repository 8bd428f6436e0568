/*
 * Forwards one assignment to sd_notify; the 0 keeps NOTIFY_SOCKET set, and the result is dropped.
 */
#include "service/service_manager.h"

#include <systemd/sd-daemon.h>

namespace pellora::service {

void notifyServiceManager(const std::string& assignment) {
  sd_notify(0, assignment.c_str());
}

}  // namespace pellora::service
