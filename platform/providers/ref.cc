/*
 * Carries out a provider's requests on behalf of the element that owns the Ref. Each request first
 * requires that element to be alive; mounted() merely asks. Reads go through the container and
 * leave no subscription, while watching and listening subscribe to the dependency and hand the
 * subscription to the element.
 */
#include "providers/ref.h"

#include "providers/detail/element.h"
#include "providers/provider_container.h"

namespace pellora::providers {

detail::Box Ref::readBox(const ProviderBase& provider) {
  element_.requireAlive("read");
  return element_.container().readBox(provider);
}

std::shared_ptr<void> Ref::readController(const ProviderBase& provider) {
  element_.requireAlive("notifier");
  return element_.container().readController(provider);
}

detail::Box Ref::watchBox(const ProviderBase& provider) {
  element_.requireAlive("watch");
  detail::Element& dependency = element_.container().obtain(provider);
  detail::Element* self = &element_;
  // The callback holds a plain pointer to this element, which is why the element itself owns the
  // subscription.
  element_.ownSubscription(dependency.addSubscriber(
      [self](const detail::Box&, const detail::Box&) { self->rebuild(); }));
  return dependency.value();
}

std::shared_ptr<void> Ref::watchController(const ProviderBase& provider) {
  element_.requireAlive("watchNotifier");
  detail::Element& dependency = element_.container().obtain(provider);
  // The controller object stays the same while subscribed: nothing to recompute on a change.
  element_.ownSubscription(dependency.addSubscriber([](const detail::Box&, const detail::Box&) {}));
  return dependency.controller();
}

void Ref::listenBox(const ProviderBase& provider, detail::ChangeCallback callback,
                    ListenOptions options) {
  element_.requireAlive("listen");
  detail::Element& dependency = element_.container().obtain(provider);
  // Passed as a copy, not moved: the immediate call below still needs the callback.
  element_.ownSubscription(dependency.addSubscriber(callback));
  if (options.fireImmediately) {
    detail::Box value = dependency.value();
    // No change has happened yet, so the current value stands in for both previous and next.
    callback(value, value);
  }
}

void Ref::onDispose(std::function<void()> callback) {
  element_.requireAlive("onDispose");
  element_.addDisposeCallback(std::move(callback));
}

bool Ref::mounted() const {
  return element_.alive();
}

}  // namespace pellora::providers
