// Preloaded into the program under test (LD_PRELOAD) in place of GLib's g_application_register,
// so its handling of a failed registration can be seen: a non-unique application registers even
// without a session bus, so nothing outside the process can make it fail.
#include <gio/gio.h>

extern "C" __attribute__((visibility("default"))) gboolean g_application_register(GApplication*,
                                                                                  GCancellable*,
                                                                                  GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "refused by the test");
  return FALSE;
}
