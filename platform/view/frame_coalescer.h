#pragma once

#include "view/weak_widget.h"

#include <gtk/gtk.h>

#include <functional>

namespace pellora::view {

// Runs a job at most once per frame of a widget, however often it is requested in between.
//
// While the widget is realized the job runs from a one-shot tick callback, in the update phase
// of the next frame: what it changes is laid out and painted in that same frame. Before the
// widget is realized (a page built but not shown yet) it runs from a high-priority idle callback
// instead, so that widgets that are not on screen still follow, and before any frame is painted.
// Nothing is scheduled while no job is pending.
class FrameCoalescer {
 public:
  // `widget` is not kept alive; once it is gone the job no longer runs.
  FrameCoalescer(GtkWidget* widget, std::function<void()> job);
  FrameCoalescer(const FrameCoalescer&) = delete;
  FrameCoalescer& operator=(const FrameCoalescer&) = delete;
  ~FrameCoalescer();

  void request();
  bool isPending() const { return tickId_ != 0 || idleId_ != 0; }
  // Runs a pending job now instead of later.
  void flush();

 private:
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  static gboolean onIdle(gpointer self);
  void cancel();
  void run();

  WeakWidget widget_;
  std::function<void()> job_;
  guint tickId_ = 0;
  guint idleId_ = 0;
};

}  // namespace pellora::view
