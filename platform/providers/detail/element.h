#pragma once

#include "providers/detail/box.h"
#include "providers/notifier.h"
#include "providers/ref.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora::providers {
class ProviderBase;
class ProviderContainer;
}  // namespace pellora::providers

namespace pellora::providers::detail {

// One subscriber of a provider's value: an outside subscription (ProviderSubscription) or one
// taken by another provider through its Ref.
struct SubscriptionNode {
  Element* owner = nullptr;  // the element subscribed to; null once closed or gone
  ChangeCallback onChange;
  std::uint64_t since = 0;  // changes up to this sequence number predate the subscription
  bool closed = false;
};

// Unsubscribes; closing twice, or after the element has gone, does nothing.
void closeNode(SubscriptionNode& node) noexcept;

// The state of one provider inside one container: its value, its subscribers, the
// subscriptions and dispose callbacks its build registered.
class Element {
 public:
  Element(ProviderContainer& container, const ProviderBase& provider);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  virtual ~Element();

  const ProviderBase& provider() const { return provider_; }
  ProviderContainer& container() const { return container_; }
  Ref& ref() { return ref_; }
  const Box& value() const { return value_; }
  // The controller object of a controller provider; null for a plain provider.
  virtual std::shared_ptr<void> controller() const { return nullptr; }

  // Runs the first build. On failure the caller unmounts and drops the element.
  void mount();
  // A watched provider changed: dispose callbacks, own subscriptions closed, build again, and
  // subscribers notified if the value differs. A failing build keeps the previous value.
  void rebuild();
  // Disposal: dispose callbacks, own subscriptions closed, value (and controller) dropped.
  void unmount() noexcept;
  // A controller assigned a state: stored and published unless equal to the current one.
  void assign(Box next);

  std::shared_ptr<SubscriptionNode> addSubscriber(ChangeCallback onChange);
  void removeSubscriber(SubscriptionNode& node);
  bool hasSubscribers() const { return !subscribers_.empty(); }
  // A subscription this element's build took on another element (Ref::watch / Ref::listen).
  void ownSubscription(std::shared_ptr<SubscriptionNode> node);
  void addDisposeCallback(std::function<void()> callback);

  bool building() const { return building_; }
  // From the start of the first build until disposal begins.
  bool alive() const { return !disposing_; }
  // Throws std::logic_error when the element is being or has been disposed.
  void requireAlive(const char* operation) const;

  // Bookkeeping of the container.
  std::uint64_t creationOrder = 0;
  bool disposalPending = false;

 protected:
  virtual Box build() = 0;
  virtual bool sameValue(const Box& a, const Box& b) const = 0;
  // The value changed (controllers mirror it as their state).
  virtual void adopt(const Box&) {}
  // Disposal: controllers detach here.
  virtual void release() noexcept {}

 private:
  struct Change {
    std::uint64_t sequence;
    Box previous;
    Box next;
  };

  Box runBuild();
  void runDisposeCallbacks() noexcept;
  void closeOwnSubscriptions() noexcept;
  void publish(Box next);
  void deliverChanges();

  ProviderContainer& container_;
  const ProviderBase& provider_;
  Ref ref_;
  Box value_;
  std::vector<std::shared_ptr<SubscriptionNode>> subscribers_;
  std::vector<std::shared_ptr<SubscriptionNode>> ownSubscriptions_;
  std::vector<std::function<void()>> disposeCallbacks_;
  std::deque<Change> changes_;
  std::uint64_t lastChange_ = 0;
  bool built_ = false;
  bool building_ = false;
  bool dirty_ = false;
  bool delivering_ = false;
  bool disposing_ = false;
};

// A plain provider's element: the value is what the factory returns, compared by identity.
template <class T>
class FactoryElement final : public Element {
 public:
  using Factory = std::function<std::shared_ptr<T>(Ref&)>;
  FactoryElement(ProviderContainer& container, const ProviderBase& provider, Factory factory)
      : Element(container, provider), factory_(std::move(factory)) {}

 protected:
  Box build() override { return factory_(ref()); }
  bool sameValue(const Box& a, const Box& b) const override { return a.get() == b.get(); }

 private:
  Factory factory_;
};

// A controller provider's element: one controller, its state compared with `==`.
template <class N>
class NotifierElement final : public Element {
 public:
  using State = typename N::StateType;
  using Create = std::function<std::shared_ptr<N>()>;
  NotifierElement(ProviderContainer& container, const ProviderBase& provider, Create create)
      : Element(container, provider), create_(std::move(create)) {}

  std::shared_ptr<void> controller() const override { return controller_; }

 protected:
  Box build() override {
    if (!controller_) {
      controller_ = create_();
      if (!controller_)
        throw std::logic_error("NotifierProvider: the factory returned no controller");
      NotifierBase& base = *controller_;
      base.element_ = this;
      base.ref_ = &ref();
    }
    Notifier<State>& notifier = *controller_;
    return std::make_shared<const State>(notifier.build(ref()));
  }
  bool sameValue(const Box& a, const Box& b) const override {
    if (!a || !b) return a == b;
    return stateOf<State>(a) == stateOf<State>(b);
  }
  void adopt(const Box& value) override {
    Notifier<State>& notifier = *controller_;
    notifier.state_ = std::static_pointer_cast<const State>(value);
  }
  void release() noexcept override {
    if (!controller_) return;
    NotifierBase& base = *controller_;
    base.element_ = nullptr;
    base.ref_ = nullptr;
    controller_.reset();
  }

 private:
  Create create_;
  std::shared_ptr<N> controller_;
};

}  // namespace pellora::providers::detail
