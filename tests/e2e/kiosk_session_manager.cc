/*
 * Serves session manager calls over D-Bus through one handler, which stores the arguments of
 * Inhibit in a list that only grows, so a test compares its size before and after a launch.
 */
#include "kiosk_session_manager.h"

namespace pellora::testing {
namespace {

constexpr char kBusName[] = "org.gnome.SessionManager";
constexpr char kPath[] = "/org/gnome/SessionManager";
constexpr char kInterfaceXml[] =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='Uninhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

}  // namespace

// Members initialise in declaration order, so inhibitions_ and service_ exist before own() runs.
FakeSessionManager::FakeSessionManager()
    : service_(kPath, kInterfaceXml,
               [this](GDBusMethodInvocation* invocation) { onMethodCall(invocation); }),
      owned_(service_.own(kBusName)) {}

void FakeSessionManager::onMethodCall(GDBusMethodInvocation* invocation) {
  if (g_strcmp0(g_dbus_method_invocation_get_method_name(invocation), "Inhibit") == 0) {
    const gchar* applicationId = nullptr;
    const gchar* reason = nullptr;
    guint32 xid = 0;
    guint32 flags = 0;
    g_variant_get(g_dbus_method_invocation_get_parameters(invocation), "(&su&su)", &applicationId,
                  &xid, &reason, &flags);
    // The &s strings are borrowed from the parameters, so they are copied before the reply gives
    // up the invocation.
    inhibitions_.push_back({applicationId, xid, reason, flags});
    // The cookie is the size after the push: 1 for the first call, 2 for the second.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", static_cast<guint32>(inhibitions_.size())));
    return;
  }
  // Null replies with an empty tuple, matching Uninhibit's lack of out arguments.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace pellora::testing
