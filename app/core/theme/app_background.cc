/*
 * Implements a GTK container that paints a themed backdrop behind its child and blends the colours
 * when the theme changes. On a mapped widget, setTheme records a target and starts a frame-clock
 * callback; onTick moves the shown colours towards it and queues a redraw, and draw paints
 * whatever is currently shown. These steps share a heap-allocated state that lives from instance
 * init to finalize, in which a nonzero tickId means a blend is running.
 */
#include "core/theme/app_background.h"

#include <algorithm>

namespace pellora {
namespace {

struct BackgroundState {
  AppBackgroundPainter painter;
  AppBackgroundColors shown{};
  AppBackgroundColors from{};
  AppBackgroundColors to{};
  guint tickId = 0;
  gint64 blendStart = -1;  // frame time of the first tick of a blend
};

struct PelloraAppBackground {
  // Must stay first: GObject casts treat a pointer to the instance as a pointer to its parent
  // type.
  GtkBin parent;
  BackgroundState* state;
};

struct PelloraAppBackgroundClass {
  GtkBinClass parentClass;
};

G_DEFINE_TYPE(PelloraAppBackground, pellora_app_background, GTK_TYPE_BIN)

BackgroundState& stateOf(GtkWidget* widget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(widget, AppBackground::type(), PelloraAppBackground)->state;
}

// Also valid with no blend running; it then only copies the target into the shown colours.
void stopBlend(GtkWidget* widget) {
  BackgroundState& state = stateOf(widget);
  if (state.tickId != 0) {
    gtk_widget_remove_tick_callback(widget, state.tickId);
    state.tickId = 0;
  }
  state.shown = state.to;
}

gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer) {
  BackgroundState& state = stateOf(widget);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (state.blendStart < 0) state.blendStart = now;
  const double duration =
      std::chrono::duration<double, std::micro>(AppBackground::themeChangeDuration).count();
  // The duration is 200000 microseconds, so a tick 50000 after the first gives t = 0.25, while a
  // late one at 260000 is capped at 1 instead of overshooting.
  const double t = std::min(1.0, (now - state.blendStart) / duration);
  state.shown = lerp(state.from, state.to, t);
  gtk_widget_queue_draw(widget);
  if (t < 1.0) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE drops the callback, so the id is cleared to keep stopBlend from
  // removing it again and to let setTheme add a new one.
  state.tickId = 0;
  return G_SOURCE_REMOVE;
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  BackgroundState& state = stateOf(widget);
  state.painter.paint(cr, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget), state.shown);
  // Chained after the painting so that the child is drawn on top.
  return GTK_WIDGET_CLASS(pellora_app_background_parent_class)->draw(widget, cr);
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GdkRectangle clip = *allocation;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child && gtk_widget_get_visible(child)) {
    gtk_widget_size_allocate(child, allocation);
    GdkRectangle childClip;
    gtk_widget_get_clip(child, &childClip);
    // A child may draw outside its allocation, as CSS shadows do, so its clip widens this widget's
    // clip.
    gdk_rectangle_union(&clip, &childClip, &clip);
  }
  gtk_widget_set_clip(widget, &clip);
}

// Off screen a blend would hold a tick callback and the kept backdrop a window-sized pixmap,
// both for nothing: land on the target colours and let the surface go.
void unmap(GtkWidget* widget) {
  stopBlend(widget);
  stateOf(widget).painter.reset();
  GTK_WIDGET_CLASS(pellora_app_background_parent_class)->unmap(widget);
}

void finalize(GObject* object) {
  // Freed here and not at dispose, because destruction can still run unmap, which uses the state.
  delete reinterpret_cast<PelloraAppBackground*>(object)->state;
  G_OBJECT_CLASS(pellora_app_background_parent_class)->finalize(object);
}

void pellora_app_background_class_init(PelloraAppBackgroundClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->draw = draw;
  widgetClass->size_allocate = sizeAllocate;
  widgetClass->unmap = unmap;
  gtk_widget_class_set_css_name(widgetClass, "appbackground");
}

void pellora_app_background_init(PelloraAppBackground* self) {
  // GObject zero-fills the instance without running C++ constructors; new applies the
  // initialisers, such as blendStart = -1.
  self->state = new BackgroundState();
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_has_window(widget, FALSE);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
}

}  // namespace

GType AppBackground::type() {
  return pellora_app_background_get_type();
}

GtkWidget* AppBackground::create(GtkWidget* child, const Theme& theme) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(type(), nullptr));
  BackgroundState& state = stateOf(widget);
  state.shown = state.to = AppBackgroundColors::of(theme);
  if (child) gtk_container_add(GTK_CONTAINER(widget), child);
  return widget;
}

void AppBackground::setTheme(GtkWidget* background, const Theme& theme) {
  BackgroundState& state = stateOf(background);
  const AppBackgroundColors target = AppBackgroundColors::of(theme);
  // Compared with the target, not the shown colours, so repeating a theme mid-blend does not
  // restart it.
  if (target == state.to) return;
  state.to = target;
  if (!gtk_widget_get_mapped(background)) {
    // The target is already the new one, so this makes it the shown colours at once.
    stopBlend(background);
    gtk_widget_queue_draw(background);
    return;
  }
  // A change in the middle of a blend starts from what is on screen, so nothing jumps.
  state.from = state.shown;
  // Restarts the clock at the next tick: a blend redirected halfway takes the full duration again,
  // reusing its running callback.
  state.blendStart = -1;
  if (state.tickId == 0) {
    state.tickId = gtk_widget_add_tick_callback(background, onTick, nullptr, nullptr);
  }
}

AppBackgroundColors AppBackground::shownColors(GtkWidget* background) {
  return stateOf(background).shown;
}

}  // namespace pellora
