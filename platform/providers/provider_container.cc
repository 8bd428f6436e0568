#include "providers/provider_container.h"

#include "providers/provider_cycle_error.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace pellora::providers {

ProviderContainer::ProviderContainer(std::vector<Override> overrides) {
  for (auto& override : overrides) {
    const ProviderBase* provider = override.provider_;
    overrides_.insert_or_assign(provider, std::move(override));
  }
}

ProviderContainer::~ProviderContainer() {
  if (idleSource_ != 0) g_source_remove(idleSource_);
  idleSource_ = 0;
  tearingDown_ = true;
  // Newest first, so a value is disposed before the values it was built from. Each is taken out
  // of the map before its dispose callbacks run, so they cannot reach it (or anything already
  // disposed) again; the elements are destroyed only once all are disposed, which closes every
  // outstanding subscription handle.
  std::vector<std::unique_ptr<detail::Element>> disposed;
  while (!elements_.empty()) {
    auto newest =
        std::max_element(elements_.begin(), elements_.end(), [](const auto& a, const auto& b) {
          return a.second->creationOrder < b.second->creationOrder;
        });
    disposed.push_back(std::move(newest->second));
    elements_.erase(newest);
    disposed.back()->unmount();
  }
}

ProviderSubscription ProviderContainer::watch(const ProviderBase& provider,
                                              std::function<void()> onChange,
                                              ListenOptions options) {
  return subscribe(
      provider,
      [onChange = std::move(onChange)](const detail::Box&, const detail::Box&) { onChange(); },
      options);
}

bool ProviderContainer::exists(const ProviderBase& provider) const {
  return elements_.contains(&provider);
}

detail::Box ProviderContainer::readBox(const ProviderBase& provider) {
  detail::Element& element = obtain(provider);
  detail::Box value = element.value();
  releaseIfUnused(element);
  return value;
}

std::shared_ptr<void> ProviderContainer::readController(const ProviderBase& provider) {
  detail::Element& element = obtain(provider);
  std::shared_ptr<void> controller = element.controller();
  releaseIfUnused(element);
  return controller;
}

ProviderSubscription ProviderContainer::subscribe(const ProviderBase& provider,
                                                  detail::ChangeCallback callback,
                                                  ListenOptions options) {
  detail::Element& element = obtain(provider);
  ProviderSubscription subscription(element.addSubscriber(callback));
  if (options.fireImmediately) {
    detail::Box value = element.value();
    callback(value, value);
  }
  return subscription;
}

detail::Element& ProviderContainer::obtain(const ProviderBase& provider) {
  if (auto found = elements_.find(&provider); found != elements_.end()) {
    if (found->second->building()) {
      auto first = std::find(building_.begin(), building_.end(), &provider);
      std::vector<std::string> path;
      for (auto it = first; it != building_.end(); ++it) path.push_back((*it)->name());
      path.push_back(provider.name());
      throw ProviderCycleError(std::move(path));
    }
    return *found->second;
  }
  if (tearingDown_) {
    throw std::logic_error("Provider " + provider.name() +
                           " accessed while its container is being destroyed");
  }
  auto override = overrides_.find(&provider);
  std::unique_ptr<detail::Element> created = override != overrides_.end()
                                                 ? override->second.create_(*this, provider)
                                                 : provider.createElement(*this);
  detail::Element& element = *created;
  elements_.emplace(&provider, std::move(created));
  try {
    element.mount();
  } catch (...) {
    // Nothing keeps a value whose build failed: undo what the build registered.
    auto failed = elements_.extract(&provider);
    failed.mapped()->unmount();
    throw;
  }
  // Counted when the build completes, so the providers it was built from come before it.
  element.creationOrder = ++creations_;
  return element;
}

void ProviderContainer::releaseIfUnused(detail::Element& element) {
  if (element.provider().lifetime() == Lifetime::autoDispose && !element.hasSubscribers()) {
    scheduleDisposal(element);
  }
}

void ProviderContainer::scheduleDisposal(detail::Element& element) {
  if (tearingDown_ || element.disposalPending) return;
  element.disposalPending = true;
  pendingDisposal_.push_back(&element.provider());
  if (idleSource_ == 0) idleSource_ = g_idle_add(&ProviderContainer::onIdle, this);
}

int ProviderContainer::onIdle(void* self) {
  static_cast<ProviderContainer*>(self)->disposePending();
  return G_SOURCE_REMOVE;
}

void ProviderContainer::disposePending() {
  // Disposing a value may leave the providers it subscribed to without subscribers; they are
  // disposed in the same turn (idleSource_ stays set meanwhile, so no second source is added).
  while (!pendingDisposal_.empty()) {
    auto batch = std::exchange(pendingDisposal_, {});
    for (const ProviderBase* provider : batch) {
      auto found = elements_.find(provider);
      if (found == elements_.end()) continue;
      detail::Element& element = *found->second;
      if (!element.disposalPending) continue;  // a subscriber came in the meantime
      element.disposalPending = false;
      if (element.hasSubscribers() || element.building()) continue;
      std::unique_ptr<detail::Element> disposed = std::move(found->second);
      elements_.erase(found);
      disposed->unmount();
    }
  }
  idleSource_ = 0;
}

}  // namespace pellora::providers
