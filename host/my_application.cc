#include "my_application.h"

#include "burn_in_shift.h"
#include "embedding/pellora_project.h"
#include "embedding/pellora_view.h"
#include "embedding/trace.h"
#include "keep_screen_on.h"
#include "kiosk_scale.h"
#include "kiosk_window.h"
#include "pointer_autohide.h"
#include "secret_store/secret_store_plugin.h"
#include "service_notifier.h"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

struct _MyApplication {
  GtkApplication parent_instance;
  // The command line without the program name, for the application library's entry.
  gchar** entry_arguments;
  // A board on a wall: full screen, no pointer while nobody moves it, no screen blanking.
  gboolean kiosk;
  pellora::host::ServiceNotifier* service_notifier;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr char kWindowTitle[] = "pellora";
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr char kBackgroundColor[] = "#000000";

// The window appears with the view's first frame, so nobody sees it empty.
void first_frame_cb(MyApplication* self, PelloraView* view) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gtk_widget_show(window);
  if (self->kiosk) pellora::host::keep_screen_on(GTK_APPLICATION(self), GTK_WINDOW(window));
  if (self->service_notifier != nullptr) self->service_notifier->ready();
}

void register_plugins(PelloraPluginRegistry* registry) {
  g_autoptr(PelloraPluginRegistrar) secret_store_registrar =
      pellora_plugin_registry_get_registrar_for_plugin(registry, PELLORA_SECRET_STORE_PLUGIN_NAME);
  secret_store_plugin_register_with_registrar(secret_store_registrar);
}

// Window managers on X11 draw a title bar of their own, except GNOME Shell, which leaves that
// to the program; elsewhere (Wayland) a header bar is the only title bar there is.
gboolean use_header_bar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* wm_name = gdk_x11_screen_get_window_manager_name(screen);
    return g_strcmp0(wm_name, "GNOME Shell") == 0;
  }
#else
  (void)window;
#endif
  return TRUE;
}

// GDK 3 asks the X server whether a window manager answers frames (_NET_WM_FRAME_DRAWN) at the
// end of every frame, and while none is running it asks again every time (its "checked recently"
// limit starts only once it has found one): a round trip to the X server per frame of every
// animation. Without such a window manager frame sync does nothing, so it is switched off. GDK
// cannot switch it back on: a window manager started later gets unsynchronised frames, as if it
// did not answer frames.
void skip_frame_sync_without_window_manager(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  if (!gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk_window),
                                           gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN"))) {
    gdk_x11_window_set_frame_sync_enabled(gdk_window, FALSE);
  }
#else
  (void)window;
#endif
}

}  // namespace

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  // Pings a supervising systemd's watchdog from now on: the main loop runs.
  if (self->service_notifier == nullptr) {
    self->service_notifier = new pellora::host::ServiceNotifier();
  }

  if (self->kiosk) {
    // Before the window takes the screen's size: on a 4K screen that size is in scaled pixels.
    const int scale =
        pellora::host::scale_kiosk_display(gtk_widget_get_display(GTK_WIDGET(window)));
    if (pellora::embedding::traceEnabled()) {
      pellora::embedding::trace("window-scale: " + std::to_string(scale));
    }
    gtk_window_set_title(window, kWindowTitle);
    pellora::host::make_kiosk_window(window);
    pellora::host::hide_pointer_when_idle(window);
  } else if (use_header_bar(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kWindowTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
    gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  } else {
    gtk_window_set_title(window, kWindowTitle);
    gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  }

  g_autoptr(PelloraProject) project = pellora_project_new();
  pellora_project_set_entry_arguments(project, self->entry_arguments);

  PelloraView* view = pellora_view_new(project);
  GdkRGBA background_color;
  gdk_rgba_parse(&background_color, kBackgroundColor);
  pellora_view_set_background_color(view, &background_color);
  gtk_widget_show(GTK_WIDGET(view));
  if (self->kiosk) {
    // The whole view wanders a few pixels over the hours, against burn-in.
    GtkWidget* shift = pellora::host::burn_in_shift_new();
    gtk_container_add(GTK_CONTAINER(shift), GTK_WIDGET(view));
    gtk_widget_show(shift);
    gtk_container_add(GTK_CONTAINER(window), shift);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  }

  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  gtk_widget_realize(GTK_WIDGET(view));
  skip_frame_sync_without_window_manager(window);

  register_plugins(PELLORA_PLUGIN_REGISTRY(view));

  gtk_widget_grab_focus(GTK_WIDGET(view));
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name is the host's own; the library gets the rest. A start with no arguments at
  // all (execve with an empty list, possible on older kernels) has no program name to skip.
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  self->entry_arguments = g_strdupv((*arguments)[0] != nullptr ? *arguments + 1 : *arguments);
  self->kiosk = pellora::host::kiosk_requested(self->entry_arguments);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  delete self->service_notifier;
  self->service_notifier = nullptr;
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new(void) {
  // The program name is the identifier too: the desktop matches windows and launchers by it.
  g_set_prgname(PELLORA_APPLICATION_ID);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id",
                                     PELLORA_APPLICATION_ID, "flags", G_APPLICATION_NON_UNIQUE,
                                     nullptr));
}
