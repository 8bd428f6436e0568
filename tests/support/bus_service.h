#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace pellora::testing {

// One object of a stand-in desktop service (a session manager, a settings portal) on the test's
// session bus, the private bus of scripts/with-keyring, on a connection of its own as the real
// service's would be. Every method call on the object goes to `onCall`, which answers it. The
// constructor throws std::runtime_error when the bus cannot be reached or the interface is
// malformed.
class BusService {
 public:
  using OnCall = std::function<void(GDBusMethodInvocation* invocation)>;

  // `interfaceXml`: a <node> with the one interface the object has.
  BusService(const char* objectPath, const std::string& interfaceXml, OnCall onCall);
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;
  // Gives up the name, takes the object off the bus and closes the connection.
  ~BusService();

  // Asks the bus for `name`: whether it was granted (waits for the bus to say).
  bool own(const std::string& name);
  void disown();

  GDBusConnection* connection() const { return connection_; }

 private:
  OnCall onCall_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint ownership_ = 0;
  // The bus's answer to the last own(), once it came.
  std::optional<bool> granted_;
};

}  // namespace pellora::testing
