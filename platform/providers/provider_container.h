#pragma once

#include "providers/detail/box.h"
#include "providers/detail/element.h"
#include "providers/lifetime.h"
#include "providers/provider.h"
#include "providers/provider_subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace pellora::providers {

// The provider graph: holds, for every provider in use, its value (or controller and state), its
// subscribers and its dispose callbacks. Values are created on first access, the providers they
// depend on first. One per process in production; tests make their own. Single-threaded: it is
// used from the GLib main loop's thread only, and auto-dispose values are disposed on an idle
// callback of the default main context.
//
// Destroying the container disposes every value in reverse creation order (dispose callbacks run,
// controllers are detached) and closes every outstanding subscription.
class ProviderContainer {
 public:
  ProviderContainer() = default;
  explicit ProviderContainer(std::vector<Override> overrides);
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;
  ~ProviderContainer();

  // The value once, created if needed, with no subscription. An auto-dispose provider without
  // subscribers is disposed shortly after.
  template <class T>
  std::shared_ptr<T> read(const Provider<T>& provider) {
    return detail::restore<T>(readBox(provider));
  }
  template <class N>
  typename N::StateType read(const NotifierProvider<N>& provider) {
    return detail::stateOf<typename N::StateType>(readBox(provider));
  }
  // The controller object of a controller provider, created if needed, with no subscription.
  template <class N>
  std::shared_ptr<N> notifier(const NotifierProvider<N>& provider) {
    return std::static_pointer_cast<N>(readController(provider));
  }

  // Calls `callback(previous, next)` on every change of the value until the subscription closes.
  template <class T>
  ProviderSubscription listen(
      const Provider<T>& provider,
      std::type_identity_t<
          std::function<void(const std::shared_ptr<T>& previous, const std::shared_ptr<T>& next)>>
          callback,
      ListenOptions options = {}) {
    return subscribe(provider, detail::valueChanges<T>(std::move(callback)), options);
  }
  template <class N>
  ProviderSubscription listen(
      const NotifierProvider<N>& provider,
      std::function<void(const typename N::StateType& previous, const typename N::StateType& next)>
          callback,
      ListenOptions options = {}) {
    return subscribe(provider, detail::stateChanges<typename N::StateType>(std::move(callback)),
                     options);
  }

  // For views: calls `onChange` on every change of the value; the view then reads it again.
  ProviderSubscription watch(const ProviderBase& provider, std::function<void()> onChange,
                             ListenOptions options = {});

  // Whether the provider currently has a value in this container.
  bool exists(const ProviderBase& provider) const;

 private:
  friend class Ref;
  friend class detail::Element;

  detail::Box readBox(const ProviderBase& provider);
  std::shared_ptr<void> readController(const ProviderBase& provider);
  ProviderSubscription subscribe(const ProviderBase& provider, detail::ChangeCallback callback,
                                 ListenOptions options);

  // The provider's element, created (and built) if needed.
  detail::Element& obtain(const ProviderBase& provider);
  // After an access without subscription.
  void releaseIfUnused(detail::Element& element);
  void scheduleDisposal(detail::Element& element);
  void disposePending();
  static int onIdle(void* self);

  std::unordered_map<const ProviderBase*, Override> overrides_;
  std::unordered_map<const ProviderBase*, std::unique_ptr<detail::Element>> elements_;
  std::vector<const ProviderBase*> building_;  // the providers being built, outermost first
  std::vector<const ProviderBase*> pendingDisposal_;
  std::uint64_t creations_ = 0;
  unsigned int idleSource_ = 0;
  bool tearingDown_ = false;
};

}  // namespace pellora::providers
