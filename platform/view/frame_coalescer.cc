/*
 * Folds many requests into one later call of the job: the first schedules a tick or an idle
 * source, and later ones return while its id is set. At most one of the two ids is nonzero at a
 * time.
 */
#include "view/frame_coalescer.h"

namespace pellora::view {

FrameCoalescer::FrameCoalescer(GtkWidget* widget, std::function<void()> job)
    : widget_(widget), job_(std::move(job)) {}

FrameCoalescer::~FrameCoalescer() {
  cancel();
}

void FrameCoalescer::request() {
  GtkWidget* widget = widget_.get();
  if (isPending() || !widget) return;
  if (gtk_widget_get_realized(widget)) {
    tickId_ = gtk_widget_add_tick_callback(widget, onTick, this, nullptr);
  } else {
    idleId_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, onIdle, this, nullptr);
  }
}

void FrameCoalescer::flush() {
  if (!isPending()) return;
  // Cancelled before running, so the source cannot run the job again and the job may make a new
  // request.
  cancel();
  run();
}

gboolean FrameCoalescer::onTick(GtkWidget*, GdkFrameClock*, gpointer self) {
  auto* coalescer = static_cast<FrameCoalescer*>(self);
  coalescer->tickId_ = 0;  // GTK drops the callback on G_SOURCE_REMOVE
  coalescer->run();
  return G_SOURCE_REMOVE;
}

gboolean FrameCoalescer::onIdle(gpointer self) {
  auto* coalescer = static_cast<FrameCoalescer*>(self);
  // Cleared before the job, or a request made inside it would count as already pending.
  coalescer->idleId_ = 0;
  coalescer->run();
  return G_SOURCE_REMOVE;
}

void FrameCoalescer::cancel() {
  if (tickId_ != 0) {
    if (GtkWidget* widget = widget_.get()) gtk_widget_remove_tick_callback(widget, tickId_);
    tickId_ = 0;
  }
  if (idleId_ != 0) {
    g_source_remove(idleId_);
    idleId_ = 0;
  }
}

void FrameCoalescer::run() {
  if (!widget_) return;
  // The job may destroy this coalescer (a rebuild that closes its own screen).
  const auto job = job_;
  job();
}

}  // namespace pellora::view
