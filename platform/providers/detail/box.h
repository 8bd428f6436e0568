#pragma once

#include <functional>
#include <memory>

namespace pellora::providers::detail {

// A provider value without its type: a plain provider's `std::shared_ptr<T>` itself, or a
// controller's state held as `std::shared_ptr<const State>`. The typed layer restores the type.
using Box = std::shared_ptr<const void>;

// Receives a change of the subscribed value.
using ChangeCallback = std::function<void(const Box& previous, const Box& next)>;

class Element;
struct SubscriptionNode;

template <class T>
std::shared_ptr<T> restore(const Box& box) {
  return std::static_pointer_cast<T>(std::const_pointer_cast<void>(box));
}

template <class State>
const State& stateOf(const Box& box) {
  return *static_cast<const State*>(box.get());
}

// A change callback that hands a plain provider's values on with their type.
template <class T>
ChangeCallback valueChanges(
    std::function<void(const std::shared_ptr<T>& previous, const std::shared_ptr<T>& next)>
        callback) {
  return [callback = std::move(callback)](const Box& previous, const Box& next) {
    callback(restore<T>(previous), restore<T>(next));
  };
}

// A change callback that hands a controller's states on with their type.
template <class State>
ChangeCallback stateChanges(
    std::function<void(const State& previous, const State& next)> callback) {
  return [callback = std::move(callback)](const Box& previous, const Box& next) {
    callback(stateOf<State>(previous), stateOf<State>(next));
  };
}

}  // namespace pellora::providers::detail
