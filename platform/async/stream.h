#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pellora::async {

// Cancels its listener when cancelled or destroyed.
class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  StreamSubscription(StreamSubscription&& other) noexcept
      : cancel_(std::exchange(other.cancel_, nullptr)) {}
  StreamSubscription& operator=(StreamSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  StreamSubscription(const StreamSubscription&) = delete;
  StreamSubscription& operator=(const StreamSubscription&) = delete;
  ~StreamSubscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool isActive() const { return bool(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class T>
class StreamController;

// A multi-subscriber stream. Events reach every listener at the moment they are added, in the
// order the listeners subscribed.
template <class T>
class Stream {
 public:
  using OnData = std::function<void(const T&)>;
  using OnError = std::function<void(std::exception_ptr)>;
  using OnDone = std::function<void()>;

  StreamSubscription listen(OnData onData, OnError onError = {}, OnDone onDone = {}) const;

 private:
  friend class StreamController<T>;
  struct Listener {
    OnData onData;
    OnError onError;
    OnDone onDone;
    bool active = true;
  };
  struct Core {
    std::vector<std::shared_ptr<Listener>> listeners;
    std::function<void()> onListen;
    std::function<void()> onCancel;
    bool closed = false;
  };
  explicit Stream(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

// The producing side. `onListen` runs when the first listener arrives (again after the stream
// had none), `onCancel` when the last listener cancels.
template <class T>
class StreamController {
 public:
  explicit StreamController(std::function<void()> onListen = {},
                            std::function<void()> onCancel = {})
      : core_(std::make_shared<Core>()) {
    core_->onListen = std::move(onListen);
    core_->onCancel = std::move(onCancel);
  }

  Stream<T> stream() const { return Stream<T>(core_); }
  bool hasListener() const { return !core_->listeners.empty(); }
  bool isClosed() const { return core_->closed; }

  void add(const T& value) const {
    forEach([&](auto& listener) {
      if (listener.onData) listener.onData(value);
    });
  }
  void addError(std::exception_ptr error) const {
    forEach([&](auto& listener) {
      if (listener.onError) listener.onError(error);
    });
  }
  // Ends the stream: listeners get onDone and are dropped; later events go nowhere.
  void close() const {
    if (core_->closed) return;
    core_->closed = true;
    auto listeners = std::exchange(core_->listeners, {});
    for (auto& listener : listeners) {
      if (!listener->active) continue;
      listener->active = false;
      if (listener->onDone) listener->onDone();
    }
  }

 private:
  using Core = typename Stream<T>::Core;
  template <class F>
  void forEach(F&& deliver) const {
    if (core_->closed) return;
    // A snapshot: listeners may subscribe or cancel while an event is delivered.
    auto snapshot = core_->listeners;
    for (auto& listener : snapshot) {
      if (listener->active) deliver(*listener);
    }
  }
  std::shared_ptr<Core> core_;
};

template <class T>
StreamSubscription Stream<T>::listen(OnData onData, OnError onError, OnDone onDone) const {
  auto listener = std::make_shared<Listener>(
      Listener{std::move(onData), std::move(onError), std::move(onDone), true});
  if (core_->closed) {
    if (listener->onDone) listener->onDone();
    return {};
  }
  const bool first = core_->listeners.empty();
  core_->listeners.push_back(listener);
  if (first && core_->onListen) core_->onListen();
  std::weak_ptr<Core> weakCore = core_;
  return StreamSubscription([weakCore, listener] {
    if (!listener->active) return;
    listener->active = false;
    auto core = weakCore.lock();
    if (!core) return;
    std::erase(core->listeners, listener);
    if (core->listeners.empty() && !core->closed && core->onCancel) {
      auto onCancel = core->onCancel;  // it may replace or drop the controller
      onCancel();
    }
  });
}

}  // namespace pellora::async
