#pragma once

#include "async/clock.h"
#include "async/gobject_ptr.h"

#include <gio/gio.h>

#include <coroutine>

namespace pellora::async {

// co_await sleep(d, token): resumes after `d` on the installed clock, or throws the
// "cancelled" GlibError as soon as `token` is cancelled (also when it already is).
// Destroying the waiting frame removes both sources, so nothing fires later.
class SleepAwaiter {
 public:
  SleepAwaiter(Duration delay, GCancellable* cancellable)
      : delay_(delay), cancellable_(retain(cancellable)) {}
  SleepAwaiter(SleepAwaiter&&) = delete;
  ~SleepAwaiter() { clear(); }

  bool await_ready() const noexcept { return isCancelled(); }
  void await_suspend(std::coroutine_handle<> waiter);
  void await_resume() const;

 private:
  bool isCancelled() const {
    return cancellable_ && g_cancellable_is_cancelled(cancellable_.get());
  }
  void wake();
  void clear();

  Duration delay_;
  GObjectPtr<GCancellable> cancellable_;
  std::coroutine_handle<> waiter_;
  Timer timer_;
  GSource* cancelSource_ = nullptr;
};

inline SleepAwaiter sleep(Duration delay, GCancellable* cancellable = nullptr) {
  return SleepAwaiter(delay, cancellable);
}

// co_await nextTurn(): resumes from an idle callback on a later turn of the main loop.
class NextTurnAwaiter {
 public:
  NextTurnAwaiter() = default;
  NextTurnAwaiter(NextTurnAwaiter&&) = delete;
  ~NextTurnAwaiter();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter);
  void await_resume() const noexcept {}

 private:
  std::coroutine_handle<> waiter_;
  guint sourceId_ = 0;
};

inline NextTurnAwaiter nextTurn() {
  return {};
}

}  // namespace pellora::async
