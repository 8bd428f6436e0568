#pragma once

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
  FakeSessionManager(const FakeSessionManager&) = delete;
  FakeSessionManager& operator=(const FakeSessionManager&) = delete;
  ~FakeSessionManager();

  // Whether the bus name is ours (waits for the bus to say so).
  bool owned();

  const std::vector<Inhibition>& inhibitions() const { return inhibitions_; }

 private:
  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint ownership_ = 0;
  bool owned_ = false;
  bool lost_ = false;
  std::vector<Inhibition> inhibitions_;
};

}  // namespace pellora::testing
