#include "view/hold_to_activate.h"

#include "async/clock.h"

#include <algorithm>
#include <cmath>

namespace pellora::view {
namespace {

constexpr char kGuardKey[] = "pellora-hold-to-activate";

struct Guard {
  GtkWidget* button = nullptr;
  std::string hintText;
  GdkRGBA ringColor{};
  // A press is down over the button and has not slid off.
  bool held = false;
  // The held press clicked the button; its release must not click it again.
  bool completed = false;
  // Whether the press that has just been let go had clicked the button, for the click its
  // release brings.
  bool releasedCompleted = false;
  // The guard's own click at the end of a hold.
  bool clicking = false;
  async::Duration pressedAt{};
  async::Timer holdTimer;
  async::Timer hintTimer;
  guint tick = 0;
  GtkWidget* hint = nullptr;  // weak: the window owns its popovers
};

Guard* guardOf(GtkWidget* button) {
  return static_cast<Guard*>(g_object_get_data(G_OBJECT(button), kGuardKey));
}

double progressOf(const Guard& guard) {
  if (guard.completed) return 1.0;
  if (!guard.held) return 0.0;
  const auto held = async::clock().elapsed() - guard.pressedAt;
  return std::clamp(std::chrono::duration<double>(held) /
                        std::chrono::duration<double>(HoldToActivate::holdDuration),
                    0.0, 1.0);
}

void stopTicking(Guard& guard) {
  if (guard.tick != 0) gtk_widget_remove_tick_callback(guard.button, guard.tick);
  guard.tick = 0;
}

// The ring fills on every frame while it is held, and only then.
gboolean onTick(GtkWidget* button, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(button);
  return G_SOURCE_CONTINUE;
}

void endHold(Guard& guard) {
  guard.releasedCompleted = guard.completed;
  guard.held = false;
  guard.completed = false;
  guard.holdTimer.cancel();
  stopTicking(guard);
  gtk_widget_queue_draw(guard.button);
}

void clickNow(GtkWidget* button) {
  Guard* guard = guardOf(button);
  guard->completed = true;
  stopTicking(*guard);
  gtk_widget_queue_draw(button);
  // What the click does may destroy the button, and the guard with it.
  g_object_ref(button);
  guard->clicking = true;
  gtk_button_clicked(GTK_BUTTON(button));
  if ((guard = guardOf(button))) guard->clicking = false;
  g_object_unref(button);
}

void startHold(Guard& guard) {
  guard.held = true;
  guard.completed = false;
  guard.pressedAt = async::clock().elapsed();
  GtkWidget* button = guard.button;
  guard.holdTimer =
      async::Timer::after(HoldToActivate::holdDuration, [button] { clickNow(button); });
  if (guard.tick == 0) guard.tick = gtk_widget_add_tick_callback(button, onTick, nullptr, nullptr);
  gtk_widget_queue_draw(button);
}

void hideHint(Guard& guard) {
  guard.hintTimer.cancel();
  if (guard.hint) gtk_widget_hide(guard.hint);
}

void showHint(Guard& guard) {
  if (!guard.hint) {
    guard.hint = gtk_popover_new(guard.button);
    g_object_add_weak_pointer(G_OBJECT(guard.hint), reinterpret_cast<gpointer*>(&guard.hint));
    gtk_popover_set_position(GTK_POPOVER(guard.hint), GTK_POS_BOTTOM);
    // It only says something: the focus and the keys stay where they are.
    gtk_popover_set_modal(GTK_POPOVER(guard.hint), FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(guard.hint),
                                HoldToActivate::hintStyleClass);
    GtkWidget* label = gtk_label_new(guard.hintText.c_str());
    gtk_widget_show(label);
    gtk_container_add(GTK_CONTAINER(guard.hint), label);
  }
  gtk_popover_popup(GTK_POPOVER(guard.hint));
  Guard* owner = &guard;
  guard.hintTimer = async::Timer::after(HoldToActivate::hintDuration, [owner] {
    if (owner->hint) gtk_widget_hide(owner->hint);
  });
}

gboolean onButtonPress(GtkWidget* button, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  Guard* guard = guardOf(button);
  // The press a touch stands in for continues the touch's hold; any other press is a new one.
  if (guard &&
      !(guard->held && gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(event)))) {
    startHold(*guard);
  }
  return FALSE;
}

// Runs before the button's own handling, which clicks it when the release is over it.
gboolean onButtonRelease(GtkWidget* button, GdkEventButton* event, gpointer) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (Guard* guard = guardOf(button)) endHold(*guard);
  return FALSE;
}

gboolean onTouch(GtkWidget* button, GdkEventTouch* event, gpointer) {
  Guard* guard = guardOf(button);
  if (!guard) return FALSE;
  if (event->type == GDK_TOUCH_BEGIN) startHold(*guard);
  if (event->type == GDK_TOUCH_END || event->type == GDK_TOUCH_CANCEL) endHold(*guard);
  return FALSE;
}

gboolean onLeave(GtkWidget* button, GdkEventCrossing* event, gpointer) {
  Guard* guard = guardOf(button);
  if (guard && guard->held && !guard->completed && event->detail != GDK_NOTIFY_INFERIOR) {
    endHold(*guard);
  }
  return FALSE;
}

// A grab of GTK's elsewhere takes the release away from the button.
void onGrabNotify(GtkWidget* button, gboolean wasGrabbed, gpointer) {
  Guard* guard = guardOf(button);
  if (guard && !wasGrabbed && guard->held) endHold(*guard);
}

gboolean onGrabBroken(GtkWidget* button, GdkEvent*, gpointer) {
  if (Guard* guard = guardOf(button)) endHold(*guard);
  return FALSE;
}

void onUnmap(GtkWidget* button, gpointer) {
  if (Guard* guard = guardOf(button)) {
    endHold(*guard);
    hideHint(*guard);
  }
}

// Connected before every other "clicked" handler of the button.
void onClicked(GtkButton* button, gpointer) {
  Guard* guard = guardOf(GTK_WIDGET(button));
  if (!guard || guard->clicking) return;
  GdkEvent* current = gtk_get_current_event();
  const bool byPress =
      current && (current->type == GDK_BUTTON_RELEASE || current->type == GDK_TOUCH_END);
  if (current) gdk_event_free(current);
  if (!byPress) return;  // Enter, Space, the accessibility action
  g_signal_stop_emission_by_name(button, "clicked");
  if (!guard->releasedCompleted) showHint(*guard);
}

gboolean onDraw(GtkWidget* button, cairo_t* cr, gpointer) {
  const Guard* guard = guardOf(button);
  if (!guard) return FALSE;
  const double progress = progressOf(*guard);
  if (progress <= 0) return FALSE;
  const double width = gtk_widget_get_allocated_width(button);
  const double height = gtk_widget_get_allocated_height(button);
  const double radius = std::min(width, height) / 2 - HoldToActivate::ringWidth / 2;
  if (radius <= 0) return FALSE;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_arc(cr, width / 2, height / 2, radius, -M_PI / 2, -M_PI / 2 + 2 * M_PI * progress);
  cairo_set_line_width(cr, HoldToActivate::ringWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  gdk_cairo_set_source_rgba(cr, &guard->ringColor);
  cairo_stroke(cr);
  cairo_restore(cr);
  return FALSE;
}

void onDestroy(GtkWidget* button, gpointer) {
  // Timers and the tick end with the button, not when its last reference goes.
  g_object_set_data(G_OBJECT(button), kGuardKey, nullptr);
}

void freeGuard(gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  stopTicking(*guard);
  if (guard->hint) {
    g_object_remove_weak_pointer(G_OBJECT(guard->hint), reinterpret_cast<gpointer*>(&guard->hint));
    gtk_widget_destroy(guard->hint);
  }
  delete guard;
}

}  // namespace

void HoldToActivate::attach(GtkWidget* button, const std::string& hint, const GdkRGBA& ringColor) {
  g_return_if_fail(GTK_IS_BUTTON(button));
  if (isAttached(button)) {
    setRingColor(button, ringColor);
    return;
  }
  auto* guard = new Guard;
  guard->button = button;
  guard->hintText = hint;
  guard->ringColor = ringColor;
  g_object_set_data_full(G_OBJECT(button), kGuardKey, guard, freeGuard);
  gtk_widget_add_events(button, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_TOUCH_MASK |
                                    GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(button, "button-press-event", G_CALLBACK(onButtonPress), nullptr);
  g_signal_connect(button, "button-release-event", G_CALLBACK(onButtonRelease), nullptr);
  g_signal_connect(button, "touch-event", G_CALLBACK(onTouch), nullptr);
  g_signal_connect(button, "leave-notify-event", G_CALLBACK(onLeave), nullptr);
  g_signal_connect(button, "grab-broken-event", G_CALLBACK(onGrabBroken), nullptr);
  g_signal_connect(button, "grab-notify", G_CALLBACK(onGrabNotify), nullptr);
  g_signal_connect(button, "unmap", G_CALLBACK(onUnmap), nullptr);
  g_signal_connect(button, "clicked", G_CALLBACK(onClicked), nullptr);
  g_signal_connect_after(button, "draw", G_CALLBACK(onDraw), nullptr);
  g_signal_connect(button, "destroy", G_CALLBACK(onDestroy), nullptr);
}

void HoldToActivate::setRingColor(GtkWidget* button, const GdkRGBA& ringColor) {
  Guard* guard = guardOf(button);
  if (!guard || gdk_rgba_equal(&guard->ringColor, &ringColor)) return;
  guard->ringColor = ringColor;
  gtk_widget_queue_draw(button);
}

void HoldToActivate::cancel(GtkWidget* button) {
  if (Guard* guard = guardOf(button)) {
    if (guard->held) endHold(*guard);
  }
}

bool HoldToActivate::isAttached(GtkWidget* button) {
  return guardOf(button) != nullptr;
}

double HoldToActivate::progress(GtkWidget* button) {
  const Guard* guard = guardOf(button);
  return guard ? progressOf(*guard) : 0.0;
}

GtkWidget* HoldToActivate::hintOf(GtkWidget* button) {
  const Guard* guard = guardOf(button);
  return guard ? guard->hint : nullptr;
}

}  // namespace pellora::view
