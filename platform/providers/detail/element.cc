/*
 * Runs one provider's life inside a container: build, rebuild, change delivery and disposal. mount
 * stores the first value without publishing it; later values come from rebuild or a controller's
 * assign, pass sameValue and adopt, and reach subscribers through publish and deliverChanges.
 * Flags such as building_, delivering_ and disposing_ decide whether a call that arrives in the
 * middle of another step is postponed, refused or ignored.
 */
#include "providers/detail/element.h"

#include "providers/provider.h"
#include "providers/provider_container.h"

#include <glib.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace pellora::providers::detail {

void closeNode(SubscriptionNode& node) noexcept {
  if (node.closed) return;
  node.closed = true;
  // The callback is kept: the node may be closed from inside its own callback.
  if (Element* owner = std::exchange(node.owner, nullptr)) owner->removeSubscriber(node);
}

Element::Element(ProviderContainer& container, const ProviderBase& provider)
    : container_(container), provider_(provider), ref_(*this) {}

Element::~Element() {
  // Outstanding handles (including those outliving the container) become closed no-ops.
  for (auto& node : subscribers_) {
    // A handle closed later stops at this flag and does not reach the destroyed element.
    node->closed = true;
    node->owner = nullptr;
  }
  closeOwnSubscriptions();
}

Box Element::runBuild() {
  building_ = true;
  // The container's obtain reads this stack to name a cycle: if A builds B and B asks for A, it
  // holds A, B and the error path is A, B, A. Restore pops the entry even when build throws.
  container_.building_.push_back(&provider_);
  struct Restore {
    Element& element;
    ~Restore() {
      element.building_ = false;
      element.container_.building_.pop_back();
    }
  } restore{*this};
  return build();
}

void Element::mount() {
  Box value = runBuild();
  value_ = value;
  adopt(value_);
  built_ = true;
  // A provider it watched changed while it was being built.
  if (dirty_) rebuild();
}

void Element::rebuild() {
  if (building_) {
    dirty_ = true;
    return;
  }
  if (!built_ || disposing_) return;
  do {
    // Cleared before the build, so a change that arrives during it sets the flag again and causes
    // another pass.
    dirty_ = false;
    runDisposeCallbacks();
    // If the new build watches the same provider again, addSubscriber cancels the disposal
    // scheduled here, so an autoDispose value survives the gap.
    closeOwnSubscriptions();
    Box next = runBuild();
    if (!sameValue(value_, next)) {
      adopt(next);
      publish(std::move(next));
    }
  } while (dirty_ && !disposing_);
}

void Element::unmount() noexcept {
  if (disposing_) return;
  // Set first, so dispose callbacks can neither start a rebuild nor publish a state.
  disposing_ = true;
  disposalPending = false;
  runDisposeCallbacks();
  closeOwnSubscriptions();
  release();
  changes_.clear();
  value_.reset();
}

void Element::assign(Box next) {
  if (disposing_) return;
  if (building_) {
    throw std::logic_error("Provider " + provider_.name() +
                           ": the controller assigned its state during its build step");
  }
  if (!built_)
    throw std::logic_error("Provider " + provider_.name() + ": state assigned before build");
  if (sameValue(value_, next)) return;
  // Comes before publish, so the controller's own state is already the new one when subscribers
  // run.
  adopt(next);
  if (container_.tearingDown_) {
    value_ = std::move(next);
    return;
  }
  publish(std::move(next));
}

void Element::publish(Box next) {
  Box previous = std::exchange(value_, next);
  changes_.push_back(Change{++lastChange_, std::move(previous), std::move(next)});
  // A change made while subscribers are being told of an earlier one is queued behind it, so
  // every subscriber sees the changes in order and ends with the latest value.
  if (!delivering_) deliverChanges();
}

void Element::deliverChanges() {
  delivering_ = true;
  std::exception_ptr failure;
  while (!changes_.empty()) {
    Change change = std::move(changes_.front());
    changes_.pop_front();
    // A snapshot: subscribers may subscribe or unsubscribe while being notified.
    const auto snapshot = subscribers_;
    for (const auto& node : snapshot) {
      // A subscriber added when lastChange_ is 4 skips change 4 if it is still queued and gets
      // change 5. An earlier callback in this pass may have closed the node.
      if (node->closed || change.sequence <= node->since) continue;
      try {
        node->onChange(change.previous, change.next);
      } catch (...) {
        // The first failure is kept while the other subscribers are still told. It is rethrown
        // after delivering_ is cleared, since otherwise later changes would only queue.
        if (!failure) failure = std::current_exception();
      }
    }
  }
  delivering_ = false;
  if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<SubscriptionNode> Element::addSubscriber(ChangeCallback onChange) {
  auto node = std::make_shared<SubscriptionNode>();
  node->owner = this;
  node->onChange = std::move(onChange);
  node->since = lastChange_;
  subscribers_.push_back(node);
  disposalPending = false;  // cancels a scheduled disposal
  return node;
}

void Element::removeSubscriber(SubscriptionNode& node) {
  auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                         [&node](const auto& candidate) { return candidate.get() == &node; });
  if (it == subscribers_.end()) return;
  subscribers_.erase(it);
  // built_ leaves out an element whose first build is still running or has failed.
  if (subscribers_.empty() && provider_.lifetime() == Lifetime::autoDispose && built_ &&
      !disposing_ && !container_.tearingDown_) {
    container_.scheduleDisposal(*this);
  }
}

void Element::ownSubscription(std::shared_ptr<SubscriptionNode> node) {
  ownSubscriptions_.push_back(std::move(node));
}

void Element::addDisposeCallback(std::function<void()> callback) {
  disposeCallbacks_.push_back(std::move(callback));
}

void Element::requireAlive(const char* operation) const {
  if (disposing_) {
    throw std::logic_error(std::string("Ref::") + operation + " on the disposed provider " +
                           provider_.name());
  }
}

void Element::runDisposeCallbacks() noexcept {
  // Emptied before the calls, so a callback runs at most once and one registered meanwhile waits
  // for a later run.
  auto callbacks = std::exchange(disposeCallbacks_, {});
  for (auto& callback : callbacks) {
    try {
      callback();
    } catch (const std::exception& error) {
      g_critical("Provider %s: a dispose callback failed: %s", provider_.name().c_str(),
                 error.what());
    } catch (...) {
      g_critical("Provider %s: a dispose callback failed", provider_.name().c_str());
    }
  }
}

void Element::closeOwnSubscriptions() noexcept {
  auto nodes = std::exchange(ownSubscriptions_, {});
  for (auto& node : nodes) closeNode(*node);
}

}  // namespace pellora::providers::detail
