#pragma once

#include <gtk/gtk.h>

namespace pellora::view {

// A widget pointer that turns null when the widget is finalized. Helpers that a widget owns
// (through its instance data or a screen object) must not keep it alive, yet must not touch it
// once it is gone.
class WeakWidget {
 public:
  WeakWidget() = default;
  explicit WeakWidget(GtkWidget* widget) { reset(widget); }
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;
  ~WeakWidget() { reset(nullptr); }

  void reset(GtkWidget* widget) {
    if (widget_) g_object_remove_weak_pointer(G_OBJECT(widget_), weakLocation());
    widget_ = widget;
    if (widget_) g_object_add_weak_pointer(G_OBJECT(widget_), weakLocation());
  }
  GtkWidget* get() const { return widget_; }
  explicit operator bool() const { return widget_ != nullptr; }

 private:
  gpointer* weakLocation() { return reinterpret_cast<gpointer*>(&widget_); }

  GtkWidget* widget_ = nullptr;
};

}  // namespace pellora::view
