#include "pointer_autohide.h"

#include "async/clock.h"

namespace pellora::host {
namespace {

constexpr char kStateKey[] = "pellora-pointer-autohide";

class AutoHide {
 public:
  AutoHide(GtkWindow* window, async::Duration idle) : window_(GTK_WIDGET(window)), idle_(idle) {
    gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK);
    // In the capture phase the window sees every motion before the widget beneath the pointer,
    // which might keep it to itself. Only motion counts: crossing events also come when widgets
    // move under a still pointer.
    motion_ = gtk_event_controller_motion_new(window_);
    gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
    g_signal_connect_swapped(motion_, "motion",
                             G_CALLBACK(+[](AutoHide* self) { self->onMotion(); }), this);
    g_signal_connect_swapped(window_, "map", G_CALLBACK(+[](AutoHide* self) { self->onMap(); }),
                             this);
    g_signal_connect_swapped(window_, "unmap",
                             G_CALLBACK(+[](AutoHide* self) { self->timer_.cancel(); }), this);
  }
  AutoHide(const AutoHide&) = delete;
  AutoHide& operator=(const AutoHide&) = delete;
  ~AutoHide() { g_clear_object(&motion_); }

 private:
  void arm(async::Duration delay) {
    timer_ = async::Timer::after(delay, [this] { onIdleTimer(); });
  }

  void onMap() {
    lastMotion_ = async::clock().elapsed();
    arm(idle_);
  }

  // One timer for a whole stretch of motion: each motion only notes the time, and the timer,
  // once due, looks at how long the pointer has really been still.
  void onIdleTimer() {
    const async::Duration still = async::clock().elapsed() - lastMotion_;
    if (still < idle_) {
      arm(idle_ - still);
      return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    if (gdkWindow == nullptr) return;
    g_autoptr(GdkCursor) blank =
        gdk_cursor_new_for_display(gtk_widget_get_display(window_), GDK_BLANK_CURSOR);
    gdk_window_set_cursor(gdkWindow, blank);
    hidden_ = true;
  }

  void onMotion() {
    lastMotion_ = async::clock().elapsed();
    if (hidden_) {
      hidden_ = false;
      if (GdkWindow* gdkWindow = gtk_widget_get_window(window_)) {
        gdk_window_set_cursor(gdkWindow, nullptr);
      }
    }
    if (!timer_.isActive() && gtk_widget_get_mapped(window_)) arm(idle_);
  }

  GtkWidget* window_;
  async::Duration idle_;
  async::Duration lastMotion_{};
  bool hidden_ = false;
  async::Timer timer_;
  GtkEventController* motion_ = nullptr;
};

}  // namespace

void hide_pointer_when_idle(GtkWindow* window, async::Duration idle) {
  g_object_set_data_full(G_OBJECT(window), kStateKey, new AutoHide(window, idle),
                         [](gpointer data) { delete static_cast<AutoHide*>(data); });
}

}  // namespace pellora::host
