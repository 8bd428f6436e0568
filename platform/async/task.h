#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace pellora::async {

template <class T = void>
class Task;

namespace detail {

void reportDetachedFailure(std::exception_ptr error) noexcept;

struct PromiseBase {
  std::coroutine_handle<> continuation;
  bool detached = false;
  std::exception_ptr error;

  std::suspend_always initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }

  template <class P>
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) noexcept {
      auto& promise = handle.promise();
      if (promise.continuation) return promise.continuation;  // symmetric transfer, no stack growth
      if (promise.detached) {
        if (promise.error) reportDetachedFailure(promise.error);
        handle.destroy();  // legal: the coroutine is suspended at its final point
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  FinalAwaiter<Promise> final_suspend() noexcept { return {}; }
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  FinalAwaiter<Promise> final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

// A lazy coroutine: it starts when awaited, spawned or started, and exceptions reach whoever
// awaits it. Destroying a Task that has not finished destroys its frame; the awaiters inside
// (GIO calls, sleeps) then cancel what they wait for, so no callback reaches the dead frame.
//
// Coroutines take their parameters by value: a reference dangles after the first suspension.
template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Task() { reset(); }

  void reset() {
    if (handle_) std::exchange(handle_, {}).destroy();
  }
  bool valid() const { return bool(handle_); }
  bool done() const { return handle_ && handle_.done(); }

  // Runs until the first suspension and keeps ownership; `result()` once `done()`.
  void start() { handle_.resume(); }
  T result() { return handle_.promise().take(); }

  // Starts without an owner: the frame frees itself when it finishes. Whatever the coroutine
  // touches after a co_await must be kept alive by itself (values, shared_ptr) or checked
  // through a weak_ptr.
  void detach() && {
    auto handle = std::exchange(handle_, {});
    handle.promise().detached = true;
    handle.resume();
  }

  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle.promise().continuation = awaiting;
        return handle;
      }
      T await_resume() { return handle.promise().take(); }
    };
    return Awaiter{handle_};
  }

 private:
  Handle handle_{};
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Starts a step without waiting for it ("fire and forget").
inline void spawn(Task<void> task) {
  std::move(task).detach();
}

}  // namespace pellora::async
