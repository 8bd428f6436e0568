#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// The board's application object: every start is an instance of its own (non-unique), which
// opens one window hosting the application library's view.
MyApplication* my_application_new(void);

G_END_DECLS
