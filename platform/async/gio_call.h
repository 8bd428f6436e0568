#pragma once

#include "async/glib_error.h"
#include "async/gobject_ptr.h"

#include <gio/gio.h>

#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

namespace pellora::async {

namespace detail {

// The part of a GIO call that the callback sees. It lives on the heap, apart from the coroutine
// frame: if the frame is destroyed first, the callback finds `waiter` empty, releases the result
// and frees the state, and never touches the frame.
template <class R, class Finish>
struct GioCallState {
  GioCallState(std::coroutine_handle<> waiter, Finish finish)
      : waiter(waiter), finish(std::move(finish)) {}
  ~GioCallState() {
    if (error) g_error_free(error);
  }

  std::coroutine_handle<> waiter;
  Finish finish;
  bool done = false;
  std::optional<R> value;
  GError* error = nullptr;

  static void onReady(GObject* source, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<GioCallState*>(data);
    // Always finish, so the results of abandoned calls are released.
    state->value.emplace(state->finish(source, result, &state->error));
    if (!state->waiter) {
      delete state;
      return;
    }
    state->done = true;
    state->waiter.resume();  // the awaiter owns and frees the state from here on
  }
};

}  // namespace detail

// Awaits one GIO `_async`/`_finish` pair.
//   start:  void(GCancellable*, GAsyncReadyCallback, gpointer)  calls the `_async` function
//   finish: R(GObject*, GAsyncResult*, GError**)                 calls the `_finish` function
// co_await gives R; a GError is thrown as GlibError. R should own what it holds (GObjectPtr,
// GBytesPtr, std::string) so that the result of an abandoned call is freed.
template <class Start, class Finish>
class GioCall {
 public:
  using R = std::invoke_result_t<Finish&, GObject*, GAsyncResult*, GError**>;
  using State = detail::GioCallState<R, Finish>;

  // Each call gets a cancellable of its own, linked to the caller's: abandoning this call
  // cancels it alone, never siblings that share the caller's cancellable.
  GioCall(GCancellable* parent, Start start, Finish finish)
      : parent_(retain(parent)),
        own_(adopt(g_cancellable_new())),
        start_(std::move(start)),
        finish_(std::move(finish)) {}
  GioCall(GioCall&&) = delete;
  ~GioCall() {
    if (link_) g_cancellable_disconnect(parent_.get(), link_);
    if (!state_) return;
    if (state_->done) {
      delete state_;
      return;
    }
    // The awaiting frame is being destroyed while the call is pending.
    state_->waiter = {};
    g_cancellable_cancel(own_.get());
  }

  bool await_ready() noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    state_ = new State(waiter, std::move(finish_));
    if (parent_) {
      // Runs at once if the parent is already cancelled.
      link_ = g_cancellable_connect(parent_.get(), G_CALLBACK(+[](GCancellable*, gpointer child) {
                                      g_cancellable_cancel(G_CANCELLABLE(child));
                                    }),
                                    own_.get(), nullptr);
    }
    start_(own_.get(), &State::onReady, state_);
  }
  R await_resume() {
    if (state_->error) throw GlibError(state_->error);
    return std::move(*state_->value);
  }

 private:
  GObjectPtr<GCancellable> parent_;
  GObjectPtr<GCancellable> own_;
  gulong link_ = 0;
  Start start_;
  Finish finish_;
  State* state_ = nullptr;
};

template <class Start, class Finish>
GioCall<Start, Finish> gioCall(GCancellable* cancellable, Start start, Finish finish) {
  return GioCall<Start, Finish>(cancellable, std::move(start), std::move(finish));
}

}  // namespace pellora::async
