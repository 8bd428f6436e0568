/*
 * Holds what a view needs to start an application: the path of its library and the arguments for
 * its entry. Both get usable defaults when the object is created. The project owns both and its
 * getters only lend them: the path stays valid as long as the project, the arguments until they
 * are next set.
 */
#include "embedding/pellora_project.h"

struct _PelloraProject {
  GObject parent_instance;
  gchar* application_library_path;
  gchar** entry_arguments;
};

G_DEFINE_TYPE(PelloraProject, pellora_project, G_TYPE_OBJECT)

namespace {

constexpr char kApplicationLibrary[] = "libpellora_app.so";

gchar* default_application_library_path() {
  // The kernel's link names the executable itself, not how it was started (a relative path, a
  // symbolic link, a launcher's PATH lookup).
  g_autofree gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
  // Without the link the path is relative, so it depends on the working directory.
  if (executable == nullptr) return g_build_filename("lib", kApplicationLibrary, nullptr);
  g_autofree gchar* directory = g_path_get_dirname(executable);
  // An executable at /opt/demo/app gives /opt/demo/lib/libpellora_app.so.
  return g_build_filename(directory, "lib", kApplicationLibrary, nullptr);
}

}  // namespace

static void pellora_project_finalize(GObject* object) {
  PelloraProject* self = PELLORA_PROJECT(object);
  g_free(self->application_library_path);
  g_strfreev(self->entry_arguments);
  G_OBJECT_CLASS(pellora_project_parent_class)->finalize(object);
}

static void pellora_project_class_init(PelloraProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pellora_project_finalize;
}

static void pellora_project_init(PelloraProject* self) {
  self->application_library_path = default_application_library_path();
  // One zeroed slot is an empty NULL-terminated array, so readers can walk it without checking for
  // NULL.
  self->entry_arguments = g_new0(gchar*, 1);
}

PelloraProject* pellora_project_new(void) {
  return PELLORA_PROJECT(g_object_new(PELLORA_TYPE_PROJECT, nullptr));
}

const gchar* pellora_project_get_application_library_path(PelloraProject* self) {
  g_return_val_if_fail(PELLORA_IS_PROJECT(self), nullptr);
  return self->application_library_path;
}

void pellora_project_set_entry_arguments(PelloraProject* self, gchar** arguments) {
  g_return_if_fail(PELLORA_IS_PROJECT(self));
  g_strfreev(self->entry_arguments);
  self->entry_arguments = arguments != nullptr ? g_strdupv(arguments) : g_new0(gchar*, 1);
}

const gchar* const* pellora_project_get_entry_arguments(PelloraProject* self) {
  g_return_val_if_fail(PELLORA_IS_PROJECT(self), nullptr);
  return self->entry_arguments;
}
