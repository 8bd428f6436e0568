#pragma once

#include "providers/detail/box.h"
#include "providers/lifetime.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace pellora::providers {

class ProviderBase;
template <class T>
class Provider;
template <class N>
class NotifierProvider;

// What a provider's factory, or a controller's build step and operations, use to reach other
// providers. It belongs to one provider's value and is valid until that value is disposed (do
// not keep it beyond; a controller checks `mounted()` first).
//
// - read: the value once, created if needed, no subscription;
// - watch: the value, subscribed: when it changes this provider is recomputed (its dispose
//   callbacks run, then its factory or build step runs again);
// - listen: a callback on each change, owned by this provider (closed on its recompute or
//   disposal);
// - onDispose: a callback run when this value is recomputed or disposed.
class Ref {
 public:
  explicit Ref(detail::Element& element) : element_(element) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  template <class T>
  std::shared_ptr<T> read(const Provider<T>& provider) {
    return detail::restore<T>(readBox(provider));
  }
  template <class N>
  typename N::StateType read(const NotifierProvider<N>& provider) {
    return detail::stateOf<typename N::StateType>(readBox(provider));
  }
  // The controller object of a controller provider, created if needed, no subscription.
  template <class N>
  std::shared_ptr<N> notifier(const NotifierProvider<N>& provider) {
    return std::static_pointer_cast<N>(readController(provider));
  }

  template <class T>
  std::shared_ptr<T> watch(const Provider<T>& provider) {
    return detail::restore<T>(watchBox(provider));
  }
  template <class N>
  typename N::StateType watch(const NotifierProvider<N>& provider) {
    return detail::stateOf<typename N::StateType>(watchBox(provider));
  }
  // The controller object, subscribed: keeps the controller provider alive while this value
  // lives. The controller object itself never changes while subscribed, so this causes no
  // recompute.
  template <class N>
  std::shared_ptr<N> watchNotifier(const NotifierProvider<N>& provider) {
    return std::static_pointer_cast<N>(watchController(provider));
  }

  template <class T>
  void listen(
      const Provider<T>& provider,
      std::type_identity_t<
          std::function<void(const std::shared_ptr<T>& previous, const std::shared_ptr<T>& next)>>
          callback,
      ListenOptions options = {}) {
    listenBox(provider, detail::valueChanges<T>(std::move(callback)), options);
  }
  template <class N>
  void listen(
      const NotifierProvider<N>& provider,
      std::function<void(const typename N::StateType& previous, const typename N::StateType& next)>
          callback,
      ListenOptions options = {}) {
    listenBox(provider, detail::stateChanges<typename N::StateType>(std::move(callback)), options);
  }

  void onDispose(std::function<void()> callback);

  // False once the value this Ref belongs to has been disposed.
  bool mounted() const;

 private:
  detail::Box readBox(const ProviderBase& provider);
  std::shared_ptr<void> readController(const ProviderBase& provider);
  detail::Box watchBox(const ProviderBase& provider);
  std::shared_ptr<void> watchController(const ProviderBase& provider);
  void listenBox(const ProviderBase& provider, detail::ChangeCallback callback,
                 ListenOptions options);

  detail::Element& element_;
};

}  // namespace pellora::providers
