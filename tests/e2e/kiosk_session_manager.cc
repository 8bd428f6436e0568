#include "kiosk_session_manager.h"

#include "virtual_clock.h"

#include <stdexcept>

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

[[noreturn]] void fail(GError* error) {
  const std::string message = error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

}  // namespace

FakeSessionManager::FakeSessionManager() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) fail(error);
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (connection_ == nullptr) fail(error);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, &error);
  if (node == nullptr) fail(error);
  static const GDBusInterfaceVTable vtable{&FakeSessionManager::onMethodCall, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(connection_, kPath, node->interfaces[0],
                                                    &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (registration_ == 0) fail(error);
  ownership_ = g_bus_own_name_on_connection(
      connection_, kBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<FakeSessionManager*>(self)->owned_ = true;
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<FakeSessionManager*>(self)->lost_ = true;
      },
      this, nullptr);
}

FakeSessionManager::~FakeSessionManager() {
  g_bus_unown_name(ownership_);
  g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool FakeSessionManager::owned() {
  runUntil([this] { return owned_ || lost_; });
  return owned_;
}

void FakeSessionManager::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<FakeSessionManager*>(data);
  if (g_strcmp0(method, "Inhibit") == 0) {
    const gchar* applicationId = nullptr;
    const gchar* reason = nullptr;
    guint32 xid = 0;
    guint32 flags = 0;
    g_variant_get(parameters, "(&su&su)", &applicationId, &xid, &reason, &flags);
    self->inhibitions_.push_back({applicationId, xid, reason, flags});
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", static_cast<guint32>(self->inhibitions_.size())));
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace pellora::testing
