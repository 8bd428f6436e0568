/*
 * Ties one plugin name to a table that the registrar shares with its creator, holding a reference
 * to the table and a copy of the name so that registering works however long the caller keeps its
 * own.
 */
#include "embedding/pellora_plugin_registrar.h"

struct _PelloraPluginRegistrar {
  GObject parent_instance;
  GHashTable* plugins;
  gchar* plugin_name;
};

G_DEFINE_TYPE(PelloraPluginRegistrar, pellora_plugin_registrar, G_TYPE_OBJECT)

static void pellora_plugin_registrar_finalize(GObject* object) {
  PelloraPluginRegistrar* self = PELLORA_PLUGIN_REGISTRAR(object);
  g_hash_table_unref(self->plugins);
  g_free(self->plugin_name);
  G_OBJECT_CLASS(pellora_plugin_registrar_parent_class)->finalize(object);
}

static void pellora_plugin_registrar_class_init(PelloraPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pellora_plugin_registrar_finalize;
}

static void pellora_plugin_registrar_init(PelloraPluginRegistrar*) {}

PelloraPluginRegistrar* pellora_plugin_registrar_new(GHashTable* plugins,
                                                     const gchar* plugin_name) {
  g_return_val_if_fail(plugins != nullptr && plugin_name != nullptr, nullptr);
  auto* self = PELLORA_PLUGIN_REGISTRAR(g_object_new(PELLORA_TYPE_PLUGIN_REGISTRAR, nullptr));
  self->plugins = g_hash_table_ref(plugins);
  self->plugin_name = g_strdup(plugin_name);
  return self;
}

void pellora_plugin_registrar_register_api(PelloraPluginRegistrar* self, gconstpointer api) {
  g_return_if_fail(PELLORA_IS_PLUGIN_REGISTRAR(self));
  // The table takes over the duplicated key, so it needs a key destroy function that calls g_free.
  // Registering again under the same name replaces the earlier api.
  g_hash_table_insert(self->plugins, g_strdup(self->plugin_name), const_cast<gpointer>(api));
}
