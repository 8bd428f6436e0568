#pragma once

#include "providers/detail/box.h"
#include "providers/ref.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace pellora::providers {

namespace detail {
template <class N>
class NotifierElement;
}

// What every controller shares, whatever its state type.
class NotifierBase : public std::enable_shared_from_this<NotifierBase> {
 public:
  NotifierBase() = default;
  NotifierBase(const NotifierBase&) = delete;
  NotifierBase& operator=(const NotifierBase&) = delete;
  virtual ~NotifierBase() = default;

  // True from the build step until the provider disposes this controller. An asynchronous
  // operation checks it after every wait through `async::alive(self)` (async/alive.h), which
  // counts a disposed controller as gone.
  bool mounted() const { return element_ != nullptr; }

 protected:
  // Reaches other providers at the moment an operation runs. Throws std::logic_error once the
  // controller has been disposed.
  Ref& ref() const;

  // A weak handle on this controller for an asynchronous operation: `auto self = weakSelf(this);`
  template <class Self>
  static std::weak_ptr<Self> weakSelf(Self* self) {
    return std::static_pointer_cast<Self>(self->shared_from_this());
  }

 private:
  template <class>
  friend class Notifier;
  template <class>
  friend class detail::NotifierElement;

  // Hands a new state to the provider, which compares and notifies.
  void assign(detail::Box next);

  detail::Element* element_ = nullptr;
  Ref* ref_ = nullptr;
};

// A controller: the object that a controller provider (`NotifierProvider<N>`) creates. `build`
// returns the initial state; operations assign later states with `setState`. Subscribers are
// notified only when `!(previous == next)`; `State` needs `operator==`.
template <class State>
class Notifier : public NotifierBase {
 public:
  using StateType = State;

 protected:
  // Run by the provider when the controller is created, and again (on the same controller) when
  // a provider it watches changes. Assigning the state from within the build step is an error.
  virtual State build(Ref& ref) = 0;

  // The current state. Throws std::logic_error before the first build step has completed.
  const State& state() const {
    if (!state_) throw std::logic_error("Notifier: state read before its build step completed");
    return *state_;
  }

  // Publishes `next`; a state equal to the current one notifies nobody. Ignored once the
  // controller has been disposed.
  void setState(State next) {
    if (!mounted()) return;
    assign(std::make_shared<const State>(std::move(next)));
  }

 private:
  template <class>
  friend class detail::NotifierElement;

  std::shared_ptr<const State> state_;
};

}  // namespace pellora::providers
