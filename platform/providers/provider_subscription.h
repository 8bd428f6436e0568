#pragma once

#include "providers/detail/box.h"

#include <memory>

namespace pellora::providers {

class ProviderContainer;

// A subscription to a provider, taken with `ProviderContainer::listen` or `watch`. Destroying
// the handle or calling `close()` unsubscribes; the last subscriber of an auto-dispose provider
// leaving schedules its disposal. A handle that outlives its container is harmless: it is then
// already closed.
class [[nodiscard]] ProviderSubscription {
 public:
  ProviderSubscription() = default;
  ProviderSubscription(ProviderSubscription&&) noexcept = default;
  ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
  ProviderSubscription(const ProviderSubscription&) = delete;
  ProviderSubscription& operator=(const ProviderSubscription&) = delete;
  ~ProviderSubscription() { close(); }

  void close() noexcept;
  // True once closed, moved from, or when the provider's value or the container has gone.
  bool closed() const noexcept;

 private:
  friend class ProviderContainer;
  explicit ProviderSubscription(std::shared_ptr<detail::SubscriptionNode> node)
      : node_(std::move(node)) {}

  std::shared_ptr<detail::SubscriptionNode> node_;
};

}  // namespace pellora::providers
