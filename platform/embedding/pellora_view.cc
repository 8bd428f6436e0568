/*
 * A GTK widget that loads an application library and shows the root widget it supplies. Realizing
 * the view queues an idle start, which calls the library's entry with a table of callbacks; the
 * library hands its root back through set_root_widget, during that call or later. The root is
 * first drawn offscreen, then an idle callback moves it into the view and emits first-frame. Both
 * idle sources carry a bare pointer to the view, so dispose must remove them.
 */
#include "embedding/pellora_view.h"

#include "embedding/application_library.h"
#include "embedding/pellora_embedding_abi.h"
#include "embedding/trace.h"

struct _PelloraView {
  GtkEventBox parent_instance;
  PelloraProject* project;
  GdkRGBA background_color;
  // Plugin name to the function table it registered; shared with the registrars.
  GHashTable* plugins;
  // Set at the first realize and never reset, so realizing the view again does not start the
  // application twice.
  gboolean started;
  guint start_source;
  // While the first frame is drawn: the offscreen window and the root widget (a reference of
  // our own, so the root survives the move into the view).
  GtkWidget* stage;
  GtkWidget* staged_root;
  gulong staged_draw_handler;
  guint reveal_source;
  gboolean root_received;
  // A disposed view can live on while others hold references, so set_root_widget has to recognise
  // one and refuse the root.
  gboolean disposed;
};

enum { SIGNAL_FIRST_FRAME, SIGNAL_COUNT };
static guint signals[SIGNAL_COUNT];

static void pellora_view_plugin_registry_init(PelloraPluginRegistryInterface* iface);

G_DEFINE_TYPE_WITH_CODE(PelloraView, pellora_view, GTK_TYPE_EVENT_BOX,
                        G_IMPLEMENT_INTERFACE(PELLORA_TYPE_PLUGIN_REGISTRY,
                                              pellora_view_plugin_registry_init))

namespace {

gconstpointer find_plugin(GObject* view, const gchar* name) {
  g_return_val_if_fail(PELLORA_IS_VIEW(view) && name != nullptr, nullptr);
  return g_hash_table_lookup(PELLORA_VIEW(view)->plugins, name);
}

gboolean reveal_root(gpointer data) {
  PelloraView* self = PELLORA_VIEW(data);
  // This source ends with the return below, so dispose must not find its id and remove it again.
  self->reveal_source = 0;
  GtkWidget* root = self->staged_root;
  // The reference moves to the local variable, which keeps the root alive between leaving the
  // stage and joining the view, when no container holds it.
  self->staged_root = nullptr;
  gtk_container_remove(GTK_CONTAINER(self->stage), root);
  g_clear_pointer(&self->stage, gtk_widget_destroy);
  gtk_container_add(GTK_CONTAINER(self), root);
  g_object_unref(root);
  // The application's widgets take the keyboard if the view had it.
  if (gtk_widget_is_focus(GTK_WIDGET(self))) gtk_widget_child_focus(root, GTK_DIR_TAB_FORWARD);

  pellora::embedding::trace("first-frame");
  g_signal_emit(self, signals[SIGNAL_FIRST_FRAME], 0);
  return G_SOURCE_REMOVE;
}

gboolean on_staged_root_draw(GtkWidget*, cairo_t*, gpointer data) {
  PelloraView* self = PELLORA_VIEW(data);
  // One draw is enough; a later one must not queue a second reveal.
  g_clear_signal_handler(&self->staged_draw_handler, self->staged_root);
  // Moved on a later turn: a widget must not change parents while it is being drawn.
  self->reveal_source = g_idle_add(reveal_root, self);
  return FALSE;
}

// Draws the root once in an offscreen window of the size the view is about to have: a hidden
// window draws nothing, and the window must stay hidden until there is a frame to show.
void stage_root(PelloraView* self, GtkWidget* root) {
  // A mapped view gives its allocated size, an unmapped one the default size of its window. Where
  // neither is known, -1 leaves the stage to follow the root's own size request.
  int width = -1;
  int height = -1;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(self));
  if (gtk_widget_get_mapped(GTK_WIDGET(self))) {
    width = gtk_widget_get_allocated_width(GTK_WIDGET(self));
    height = gtk_widget_get_allocated_height(GTK_WIDGET(self));
  } else if (GTK_IS_WINDOW(toplevel)) {
    gtk_window_get_default_size(GTK_WINDOW(toplevel), &width, &height);
  }
  self->stage = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(self->stage), width, height);
  self->staged_root = root;
  gtk_container_add(GTK_CONTAINER(self->stage), root);
  self->staged_draw_handler = g_signal_connect(root, "draw", G_CALLBACK(on_staged_root_draw), self);
  gtk_widget_show(root);
  gtk_widget_show(self->stage);
}

void set_root_widget(GObject* view, GtkWidget* root) {
  g_return_if_fail(PELLORA_IS_VIEW(view) && GTK_IS_WIDGET(root));
  PelloraView* self = PELLORA_VIEW(view);
  // Gives the view a reference of its own whether or not the root arrives floating. The refusal
  // below drops it; otherwise it passes to staged_root.
  g_object_ref_sink(root);
  if (self->disposed || self->root_received) {
    if (!self->disposed) g_warning("The application library handed over a second root widget");
    gtk_widget_destroy(root);
    g_object_unref(root);
    return;
  }
  self->root_received = TRUE;
  stage_root(self, root);
}

gboolean start_application(gpointer data) {
  PelloraView* self = PELLORA_VIEW(data);
  self->start_source = 0;
  const gchar* path = pellora_project_get_application_library_path(self->project);
  PelloraAppEntry entry = pellora::embedding::loadApplicationEntry(path);
  if (entry == nullptr) return G_SOURCE_REMOVE;
  const PelloraEmbedding embedding = {
      PELLORA_EMBEDDING_ABI_VERSION,
      pellora_project_get_entry_arguments(self->project),
      G_OBJECT(self),
      find_plugin,
      set_root_widget,
  };
  if (const int status = entry(&embedding); status != 0) {
    g_warning("The application library did not start (status %d)", status);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

static PelloraPluginRegistrar* pellora_view_get_registrar_for_plugin(
    PelloraPluginRegistry* registry, const gchar* name) {
  // Registrars share the view's one table, so a plugin registered after the entry has run is still
  // found by the next lookup.
  return pellora_plugin_registrar_new(PELLORA_VIEW(registry)->plugins, name);
}

static void pellora_view_plugin_registry_init(PelloraPluginRegistryInterface* iface) {
  iface->get_registrar_for_plugin = pellora_view_get_registrar_for_plugin;
}

static void pellora_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(pellora_view_parent_class)->realize(widget);
  PelloraView* self = PELLORA_VIEW(widget);
  if (self->started) return;
  self->started = TRUE;
  // From the main loop: whoever realized the view registers its plugins before the entry runs.
  self->start_source = g_idle_add(start_application, self);
}

static gboolean pellora_view_draw(GtkWidget* widget, cairo_t* cr) {
  gdk_cairo_set_source_rgba(cr, &PELLORA_VIEW(widget)->background_color);
  // Painted before the parent draws the child, so the colour shows until the root arrives and
  // through its transparent parts afterwards.
  cairo_paint(cr);
  return GTK_WIDGET_CLASS(pellora_view_parent_class)->draw(widget, cr);
}

static void pellora_view_grab_focus(GtkWidget* widget) {
  GtkWidget* root = gtk_bin_get_child(GTK_BIN(widget));
  // Without a root, or with one that takes no focus, the view keeps the focus itself; reveal_root
  // passes it on once a root is in place.
  if (root != nullptr && gtk_widget_child_focus(root, GTK_DIR_TAB_FORWARD)) return;
  GTK_WIDGET_CLASS(pellora_view_parent_class)->grab_focus(widget);
}

static void pellora_view_dispose(GObject* object) {
  PelloraView* self = PELLORA_VIEW(object);
  // Set before the teardown, since destroying widgets can run handlers that call set_root_widget.
  self->disposed = TRUE;
  // GObject may run dispose more than once, so each step clears its field and does nothing the
  // next time.
  g_clear_handle_id(&self->start_source, g_source_remove);
  g_clear_handle_id(&self->reveal_source, g_source_remove);
  if (self->staged_root != nullptr) {
    g_clear_signal_handler(&self->staged_draw_handler, self->staged_root);
    gtk_widget_destroy(self->staged_root);
    g_clear_object(&self->staged_root);
  }
  g_clear_pointer(&self->stage, gtk_widget_destroy);
  g_clear_object(&self->project);
  G_OBJECT_CLASS(pellora_view_parent_class)->dispose(object);
}

static void pellora_view_finalize(GObject* object) {
  // Kept until finalize so that find_plugin still works on a disposed view that the library holds
  // a reference to.
  g_hash_table_unref(PELLORA_VIEW(object)->plugins);
  G_OBJECT_CLASS(pellora_view_parent_class)->finalize(object);
}

static void pellora_view_class_init(PelloraViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = pellora_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = pellora_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = pellora_view_realize;
  GTK_WIDGET_CLASS(klass)->draw = pellora_view_draw;
  GTK_WIDGET_CLASS(klass)->grab_focus = pellora_view_grab_focus;
  signals[SIGNAL_FIRST_FRAME] =
      g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, G_TYPE_NONE, 0);
}

static void pellora_view_init(PelloraView* self) {
  self->background_color = {0.0, 0.0, 0.0, 1.0};
  // The table frees its keys, which are copies, but not its values, which belong to the plugins.
  self->plugins = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
}

PelloraView* pellora_view_new(PelloraProject* project) {
  g_return_val_if_fail(PELLORA_IS_PROJECT(project), nullptr);
  auto* self = PELLORA_VIEW(g_object_new(PELLORA_TYPE_VIEW, nullptr));
  // start_application needs the project, so a view has to be created here and not with a plain
  // g_object_new.
  self->project = PELLORA_PROJECT(g_object_ref(project));
  return self;
}

void pellora_view_set_background_color(PelloraView* self, const GdkRGBA* color) {
  g_return_if_fail(PELLORA_IS_VIEW(self) && color != nullptr);
  self->background_color = *color;
  gtk_widget_queue_draw(GTK_WIDGET(self));
}
