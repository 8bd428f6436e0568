/*
 * Defines the interface type and its one public call, which checks its arguments and then
 * dispatches to the slot of the implementing type; there is no default, so an implementer must
 * fill it.
 */
#include "embedding/pellora_plugin_registry.h"

G_DEFINE_INTERFACE(PelloraPluginRegistry, pellora_plugin_registry, G_TYPE_OBJECT)

static void pellora_plugin_registry_default_init(PelloraPluginRegistryInterface*) {}

PelloraPluginRegistrar* pellora_plugin_registry_get_registrar_for_plugin(
    PelloraPluginRegistry* registry, const gchar* name) {
  g_return_val_if_fail(PELLORA_IS_PLUGIN_REGISTRY(registry), nullptr);
  g_return_val_if_fail(name != nullptr, nullptr);
  return PELLORA_PLUGIN_REGISTRY_GET_IFACE(registry)->get_registrar_for_plugin(registry, name);
}
