#pragma once

#include <gio/gio.h>

G_BEGIN_DECLS

// The name under which the desktop host registers the secret store's plugin.
#define PELLORA_SECRET_STORE_PLUGIN_NAME "secret_store_plugin"
#define PELLORA_SECRET_STORE_PLUGIN_API_VERSION 1u

// The secret store as its plugin offers it to the application library: C calls only, since the
// host and the library each carry their own copies of our C++ libraries. Every call completes on
// a later turn of the main loop through `callback`, whose result goes to the matching finish
// function; errors are the secret service's GErrors.
typedef struct {
  guint32 api_version;
  void (*write)(const gchar* key, const gchar* value, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer user_data);
  void (*read)(const gchar* key, GCancellable* cancellable, GAsyncReadyCallback callback,
               gpointer user_data);
  // NULL without an error: there is no entry under the key.
  gchar* (*read_finish)(GAsyncResult* result, GError** error);
  // A NULL key removes every entry of the program's store, and nothing of anyone else's.
  void (*remove)(const gchar* key, GCancellable* cancellable, GAsyncReadyCallback callback,
                 gpointer user_data);
  // Finishes write and remove.
  gboolean (*finish)(GAsyncResult* result, GError** error);
} PelloraSecretStorePluginApi;

G_END_DECLS
