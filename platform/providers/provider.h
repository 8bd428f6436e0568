#pragma once

#include "providers/detail/element.h"
#include "providers/lifetime.h"
#include "providers/notifier.h"
#include "providers/ref.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace pellora::providers {

class Override;

// A provider declaration: a global immutable object (`inline const` in a header) whose address
// is its identity. The name serves diagnostics only. The values live in a ProviderContainer.
class ProviderBase {
 public:
  ProviderBase(std::string name, Lifetime lifetime) : name_(std::move(name)), lifetime_(lifetime) {}
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;
  virtual ~ProviderBase() = default;

  const std::string& name() const { return name_; }
  Lifetime lifetime() const { return lifetime_; }

 private:
  friend class ProviderContainer;
  virtual std::unique_ptr<detail::Element> createElement(ProviderContainer& container) const = 0;

  std::string name_;
  Lifetime lifetime_;
};

// Replaces a provider's factory in one container (fakes in tests, the command line's values).
class Override {
 public:
  using CreateElement =
      std::function<std::unique_ptr<detail::Element>(ProviderContainer&, const ProviderBase&)>;
  Override(const ProviderBase& provider, CreateElement create)
      : provider_(&provider), create_(std::move(create)) {}

  const ProviderBase& provider() const { return *provider_; }

 private:
  friend class ProviderContainer;
  const ProviderBase* provider_;
  CreateElement create_;
};

// A plain provider: the factory computes the value the first time it is needed and again when a
// provider it watches changes. Its value is `std::shared_ptr<T>`; subscribers are notified when a
// recompute yields a different object (identity).
template <class T>
class Provider final : public ProviderBase {
 public:
  using Value = std::shared_ptr<T>;
  using Factory = std::function<std::shared_ptr<T>(Ref&)>;

  Provider(std::string name, Lifetime lifetime, Factory factory)
      : ProviderBase(std::move(name), lifetime), factory_(std::move(factory)) {}

  Override overrideWith(Factory factory) const {
    return Override(*this, [factory = std::move(factory)](ProviderContainer& container,
                                                          const ProviderBase& provider) {
      return std::unique_ptr<detail::Element>(
          new detail::FactoryElement<T>(container, provider, factory));
    });
  }
  Override overrideWithValue(std::shared_ptr<T> value) const {
    return overrideWith([value = std::move(value)](Ref&) { return value; });
  }

 private:
  std::unique_ptr<detail::Element> createElement(ProviderContainer& container) const override {
    return std::make_unique<detail::FactoryElement<T>>(container, *this, factory_);
  }

  Factory factory_;
};

// A controller provider: creates one controller `N` (derived from `Notifier<State>`), default
// constructed or made by `create`; its value is the controller's state, and the controller object
// is reachable through `ProviderContainer::notifier` / `Ref::notifier`. After disposal the next
// access creates a new controller with a fresh build step.
template <class N>
class NotifierProvider final : public ProviderBase {
 public:
  using Create = std::function<std::shared_ptr<N>()>;

  NotifierProvider(std::string name, Lifetime lifetime, Create create = {})
      : ProviderBase(std::move(name), lifetime), create_(std::move(create)) {}

  Override overrideWith(Create create) const {
    return Override(*this, [create = std::move(create)](ProviderContainer& container,
                                                        const ProviderBase& provider) {
      return std::unique_ptr<detail::Element>(
          new detail::NotifierElement<N>(container, provider, create));
    });
  }

 private:
  std::unique_ptr<detail::Element> createElement(ProviderContainer& container) const override {
    static_assert(std::is_base_of_v<Notifier<typename N::StateType>, N>,
                  "NotifierProvider<N>: N must derive from Notifier<State>");
    Create create = create_;
    if (!create) {
      if constexpr (std::is_default_constructible_v<N>) {
        create = [] { return std::make_shared<N>(); };
      } else {
        throw std::logic_error("NotifierProvider " + name() +
                               ": the controller is not default constructible and has no factory");
      }
    }
    return std::make_unique<detail::NotifierElement<N>>(container, *this, std::move(create));
  }

  Create create_;
};

}  // namespace pellora::providers
