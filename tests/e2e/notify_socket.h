#pragma once

#include "file_fixtures.h"

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pellora::testing {

// A datagram socket that listens where systemd's would (NOTIFY_SOCKET) and keeps every message,
// read from the GLib main loop.
class NotifySocket {
 public:
  NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;
  ~NotifySocket();

  bool bound() const { return bound_; }
  const std::filesystem::path& path() const { return path_; }
  const std::vector<std::string>& messages() const { return messages_; }
  long count(const std::string& message) const;

 private:
  void receive();

  TemporaryDirectory directory_{"pellora-notify-XXXXXX"};
  std::filesystem::path path_ = std::filesystem::path(directory_.path()) / "notify";
  GSocket* socket_ = nullptr;
  bool bound_ = false;
  guint watch_ = 0;
  std::vector<std::string> messages_;
};

}  // namespace pellora::testing
