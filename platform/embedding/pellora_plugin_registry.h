/*
 * Declares the interface through which a caller gets a plugin's registrar from an object without
 * knowing its concrete type.
 */
#pragma once

#include "embedding/pellora_plugin_registrar.h"

#include <glib-object.h>

G_BEGIN_DECLS

#define PELLORA_TYPE_PLUGIN_REGISTRY (pellora_plugin_registry_get_type())
G_DECLARE_INTERFACE(PelloraPluginRegistry, pellora_plugin_registry, PELLORA, PLUGIN_REGISTRY,
                    GObject)

struct _PelloraPluginRegistryInterface {
  GTypeInterface g_iface;
  // Set by the implementer's interface init function; the wrapper below returns its result
  // unchanged, so it must give the caller a reference to own.
  PelloraPluginRegistrar* (*get_registrar_for_plugin)(PelloraPluginRegistry* registry,
                                                      const gchar* name);
};

// The registrar for the plugin called `name` (transfer full).
PelloraPluginRegistrar* pellora_plugin_registry_get_registrar_for_plugin(
    PelloraPluginRegistry* registry, const gchar* name);

G_END_DECLS
