/*
 * Closes a subscription through its shared node, which can also be marked closed from elsewhere.
 */
#include "providers/provider_subscription.h"

#include "providers/detail/element.h"

#include <utility>

namespace pellora::providers {

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
  if (this != &other) {
    close();
    node_ = std::move(other.node_);
  }
  return *this;
}

void ProviderSubscription::close() noexcept {
  // node_ is emptied first, so a second or nested close() does nothing.
  if (auto node = std::exchange(node_, nullptr)) detail::closeNode(*node);
}

bool ProviderSubscription::closed() const noexcept {
  return !node_ || node_->closed;
}

}  // namespace pellora::providers
