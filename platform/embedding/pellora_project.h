#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

#define PELLORA_TYPE_PROJECT (pellora_project_get_type())
G_DECLARE_FINAL_TYPE(PelloraProject, pellora_project, PELLORA, PROJECT, GObject)

// A project at the default locations: the application library is lib/libpellora_app.so in the
// directory of the running executable, wherever the bundle was unpacked.
PelloraProject* pellora_project_new(void);

const gchar* pellora_project_get_application_library_path(PelloraProject* self);

// Copies `arguments` (NULL-terminated; NULL means none).
void pellora_project_set_entry_arguments(PelloraProject* self, gchar** arguments);
// Never NULL; owned by the project.
const gchar* const* pellora_project_get_entry_arguments(PelloraProject* self);

G_END_DECLS
