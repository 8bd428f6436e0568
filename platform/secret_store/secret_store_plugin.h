#pragma once

#include "embedding/pellora_plugin_registrar.h"
#include "secret_store/secret_store_plugin_api.h"

G_BEGIN_DECLS

// Registers the desktop's secret store (libsecret, the program's own schema) with `registrar`,
// which the host obtained under PELLORA_SECRET_STORE_PLUGIN_NAME.
__attribute__((visibility("default"))) void secret_store_plugin_register_with_registrar(
    PelloraPluginRegistrar* registrar);

G_END_DECLS
