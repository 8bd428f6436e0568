/*
 * Parks a coroutine on main-loop sources and resumes it from their callbacks. A sleep arms a timer
 * and, given a cancellable, a second source; whichever fires first goes through wake(), and
 * await_resume() then turns a cancelled token into an exception. The next-turn awaiter needs just
 * one idle source.
 */
#include "async/sleep.h"

#include "async/glib_error.h"

namespace pellora::async {

void SleepAwaiter::await_suspend(std::coroutine_handle<> waiter) {
  waiter_ = waiter;
  timer_ = Timer::after(delay_, [this] { wake(); });
  if (cancellable_) {
    // A GSource, so the wake-up comes from the main loop and never from inside the
    // g_cancellable_cancel() call of whoever cancels.
    cancelSource_ = g_cancellable_source_new(cancellable_.get());
    g_source_set_callback(cancelSource_,
                          G_SOURCE_FUNC(+[](GCancellable*, gpointer self) -> gboolean {
                            static_cast<SleepAwaiter*>(self)->wake();
                            return G_SOURCE_REMOVE;
                          }),
                          this, nullptr);
    g_source_attach(cancelSource_, nullptr);
  }
}

void SleepAwaiter::await_resume() const {
  // Asks the token, not which source fired: a timer wake-up still throws if the token is cancelled
  // by then.
  if (isCancelled()) throw GlibError::cancelledError();
}

void SleepAwaiter::wake() {
  // Must precede resume(), which may destroy this awaiter; no member may be touched afterwards.
  clear();
  waiter_.resume();
}

void SleepAwaiter::clear() {
  timer_.cancel();
  if (cancelSource_) {
    g_source_destroy(cancelSource_);
    g_source_unref(cancelSource_);
    cancelSource_ = nullptr;
  }
}

NextTurnAwaiter::~NextTurnAwaiter() {
  if (sourceId_) g_source_remove(sourceId_);
}

void NextTurnAwaiter::await_suspend(std::coroutine_handle<> waiter) {
  waiter_ = waiter;
  sourceId_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* awaiter = static_cast<NextTurnAwaiter*>(self);
        // Zeroed before resuming, as the awaiter may be destroyed inside resume(); its destructor
        // must not remove a source that is already ending.
        awaiter->sourceId_ = 0;
        awaiter->waiter_.resume();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace pellora::async
