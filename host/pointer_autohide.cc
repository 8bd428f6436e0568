#include "pointer_autohide.h"

#include "async/clock.h"

namespace pellora::host {
namespace {

constexpr char kStateKey[] = "pellora-pointer-autohide";

struct AutoHide {
  GtkWidget* window = nullptr;
  async::Duration idle{};
  async::Duration lastMotion{};
  bool hidden = false;
  async::Timer timer;
  GtkEventController* motion = nullptr;

  ~AutoHide() { g_clear_object(&motion); }

  void arm(async::Duration delay) {
    timer = async::Timer::after(delay, [this] { onIdleTimer(); });
  }

  // One timer for a whole stretch of motion: each motion only notes the time, and the timer,
  // once due, looks at how long the pointer has really been still.
  void onIdleTimer() {
    const async::Duration still = async::clock().elapsed() - lastMotion;
    if (still < idle) {
      arm(idle - still);
      return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (gdkWindow == nullptr) return;
    g_autoptr(GdkCursor) blank =
        gdk_cursor_new_for_display(gtk_widget_get_display(window), GDK_BLANK_CURSOR);
    gdk_window_set_cursor(gdkWindow, blank);
    hidden = true;
  }

  void onMotion() {
    lastMotion = async::clock().elapsed();
    if (hidden) {
      hidden = false;
      if (GdkWindow* gdkWindow = gtk_widget_get_window(window)) {
        gdk_window_set_cursor(gdkWindow, nullptr);
      }
    }
    if (!timer.isActive() && gtk_widget_get_mapped(window)) arm(idle);
  }
};

}  // namespace

void hide_pointer_when_idle(GtkWindow* window, async::Duration idle) {
  auto* state = new AutoHide();
  state->window = GTK_WIDGET(window);
  state->idle = idle;
  g_object_set_data_full(G_OBJECT(window), kStateKey, state,
                         [](gpointer data) { delete static_cast<AutoHide*>(data); });

  gtk_widget_add_events(GTK_WIDGET(window), GDK_POINTER_MOTION_MASK);
  // In the capture phase the window sees every motion before the widget beneath the pointer,
  // which might keep it to itself. Only motion counts: crossing events also come when widgets
  // move under a still pointer.
  state->motion = gtk_event_controller_motion_new(GTK_WIDGET(window));
  gtk_event_controller_set_propagation_phase(state->motion, GTK_PHASE_CAPTURE);
  g_signal_connect_swapped(state->motion, "motion",
                           G_CALLBACK(+[](AutoHide* self) { self->onMotion(); }), state);

  g_signal_connect_swapped(window, "map", G_CALLBACK(+[](AutoHide* self) {
                             self->lastMotion = async::clock().elapsed();
                             self->arm(self->idle);
                           }),
                           state);
  g_signal_connect_swapped(window, "unmap",
                           G_CALLBACK(+[](AutoHide* self) { self->timer.cancel(); }), state);
}

}  // namespace pellora::host
