#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

#define PELLORA_TYPE_PLUGIN_REGISTRAR (pellora_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(PelloraPluginRegistrar, pellora_plugin_registrar, PELLORA, PLUGIN_REGISTRAR,
                     GObject)

// What one plugin receives to register itself: a plugin offers the application library a table
// of C functions, found again by the plugin's name. `api` must live as long as the process (a
// static table): the library may keep it for good.
void pellora_plugin_registrar_register_api(PelloraPluginRegistrar* self, gconstpointer api);

// For registries: a registrar that records into `plugins` (name to table) under `plugin_name`.
PelloraPluginRegistrar* pellora_plugin_registrar_new(GHashTable* plugins, const gchar* plugin_name);

G_END_DECLS
