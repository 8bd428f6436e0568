#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// The only contract between the rendering view and the application library it loads. Plain C:
// each side carries its own copies of our static libraries and C++ types, so nothing of them may
// cross; GTK and GLib objects may, as both sides share the one GTK of the process.

#define PELLORA_EMBEDDING_ABI_VERSION 1u
// The library's exported entry: int pellora_app_entry(const PelloraEmbedding* embedding).
#define PELLORA_APP_ENTRY_SYMBOL "pellora_app_entry"

// Valid only during the entry call: the library copies what it keeps and takes a reference to
// `view` if it hands over its root widget later.
typedef struct {
  guint32 abi_version;
  // The entry arguments without the program name; NULL-terminated.
  const gchar* const* arguments;
  GObject* view;
  // What the plugin registered under `name` (its function table), or NULL.
  gconstpointer (*find_plugin)(GObject* view, const gchar* name);
  // Hands over the root widget; the view takes ownership (a floating reference is sunk). The
  // first call counts; a view that is gone destroys the widget.
  void (*set_root_widget)(GObject* view, GtkWidget* root);
} PelloraEmbedding;

// Returns 0 once the start is under way; any other value is reported by the view.
typedef int (*PelloraAppEntry)(const PelloraEmbedding* embedding);

G_END_DECLS
