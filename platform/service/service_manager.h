#pragma once

#include <string>

namespace pellora::service {

// Tells a supervising systemd one thing about the service ("READY=1", "WATCHDOG=1",
// "STATUS=Signed in, live"), on the socket systemd named in NOTIFY_SOCKET. Without that
// environment, as outside systemd, it does nothing. The environment stays, so later notifications
// reach it too.
void notifyServiceManager(const std::string& assignment);

}  // namespace pellora::service
