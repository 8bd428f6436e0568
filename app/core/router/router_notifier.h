#pragma once

#include "providers/providers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellora {

// The router's refresh trigger and redirect rule. It publishes nothing of its own.
struct RouterNotifierState {
  bool operator==(const RouterNotifierState&) const = default;
};

class RouterNotifier : public providers::Notifier<RouterNotifierState> {
 public:
  // Compared by identity, so removeListener can tell "that same listener" from another.
  using Listener = std::shared_ptr<const std::function<void()>>;

  // One slot: a new listener replaces the one stored before.
  void addListener(Listener listener) { listener_ = std::move(listener); }
  void removeListener(const Listener& listener) {
    if (listener_ == listener) listener_.reset();
  }

  // Where a navigation to `location` should go instead, or none to let it through.
  std::optional<std::string> redirect(const std::string& location) const;

 protected:
  RouterNotifierState build(providers::Ref& ref) override;

 private:
  Listener listener_;
};

inline const providers::NotifierProvider<RouterNotifier> routerProvider{
    "routerProvider", providers::Lifetime::keepAlive};

}  // namespace pellora
