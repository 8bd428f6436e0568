/*
 * Puts one object on the session bus over a private connection and passes its method calls to a
 * callback. The constructor connects, parses the interface and registers the object; own() then
 * claims a name and runs the main loop until the bus answers. Incoming calls are dispatched by
 * that loop too, and the destructor undoes the steps in reverse.
 */
#include "bus_service.h"

#include "virtual_clock.h"

#include <stdexcept>
#include <utility>

namespace pellora::testing {
namespace {

[[noreturn]] void fail(GError* error) {
  // The text is copied first, because freeing the error frees its message too.
  const std::string message = error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

}  // namespace

BusService::BusService(const char* objectPath, const std::string& interfaceXml, OnCall onCall)
    : onCall_(std::move(onCall)) {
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
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interfaceXml.c_str(), &error);
  if (node == nullptr) fail(error);
  // One table serves every instance: `this`, given at registration, leads each call back to its
  // own callback. With both property handlers null, GDBus sends property reads and writes to the
  // same function.
  static const GDBusInterfaceVTable vtable{
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation* invocation,
         gpointer self) { static_cast<BusService*>(self)->onCall_(invocation); },
      nullptr,
      nullptr,
      {}};
  registration_ = g_dbus_connection_register_object(connection_, objectPath, node->interfaces[0],
                                                    &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (registration_ == 0) fail(error);
}

BusService::~BusService() {
  disown();
  g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool BusService::own(const std::string& name) {
  disown();
  // Forgets the previous answer, or the wait below would end at once on a stale value.
  granted_.reset();
  ownership_ = g_bus_own_name_on_connection(
      connection_, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<BusService*>(self)->granted_ = true;
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        // GIO also reports a name as lost when it could not be acquired at all, so a refusal ends
        // the wait too.
        static_cast<BusService*>(self)->granted_ = false;
      },
      this, nullptr);
  runUntil([this] { return granted_.has_value(); });
  return granted_.value_or(false);
}

void BusService::disown() {
  if (ownership_) g_bus_unown_name(std::exchange(ownership_, 0));
}

}  // namespace pellora::testing
