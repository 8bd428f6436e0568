/*
 * Connects the router and the sign-in notifier in both directions: the router asks the notifier
 * for redirects, and the notifier's listener makes the router refresh.
 */
#pragma once

#include "core/router/app_routes.h"
#include "core/router/router.h"
#include "core/router/router_notifier.h"
#include "providers/providers.h"

#include <memory>

namespace pellora {

// The router: initial location "/login", refreshed by RouterNotifier on every sign-in change.
inline const providers::Provider<Router> appRouterProvider{
    "appRouterProvider", providers::Lifetime::keepAlive, [](providers::Ref& ref) {
      const auto notifier = ref.watchNotifier(routerProvider);
      // Both closures capture weak pointers; strong ones would let router and notifier keep each
      // other alive.
      const std::weak_ptr<RouterNotifier> weakNotifier = notifier;
      auto router = std::make_shared<Router>(
          AppRoutes::table(), std::string(AppRoutes::login),
          [weakNotifier](const std::string& location) -> std::optional<std::string> {
            const auto current = weakNotifier.lock();
            // Without a notifier no redirect applies and the location stands.
            return current ? current->redirect(location) : std::nullopt;
          });
      const std::weak_ptr<Router> weakRouter = router;
      notifier->addListener(std::make_shared<const std::function<void()>>([weakRouter] {
        if (const auto current = weakRouter.lock()) current->refresh();
      }));
      return router;
    }};

}  // namespace pellora
