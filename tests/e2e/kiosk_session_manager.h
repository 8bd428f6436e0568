#pragma once

#include "bus_service.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace pellora::testing {

// A GNOME session manager's inhibitor service of our own on the test's session bus (the private
// bus of scripts/with-keyring), on a connection of its own, as the real one would be. It answers
// Inhibit with a cookie and notes every such call; Uninhibit is answered and forgotten.
class FakeSessionManager {
 public:
  struct Inhibition {
    std::string applicationId;
    guint32 toplevelXid;
    std::string reason;
    guint32 flags;
  };

  FakeSessionManager();

  // Whether the bus name is ours.
  bool owned() const { return owned_; }

  const std::vector<Inhibition>& inhibitions() const { return inhibitions_; }

 private:
  void onMethodCall(GDBusMethodInvocation* invocation);

  std::vector<Inhibition> inhibitions_;
  BusService service_;
  bool owned_ = false;
};

}  // namespace pellora::testing
