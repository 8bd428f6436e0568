#pragma once

#include "core/router/router.h"
#include "core/theme/current_theme.h"
#include "l10n/app_localizations.h"
#include "providers/provider_container.h"

#include <memory>

namespace pellora {

// What every screen is built with. A screen is a widget tree made by `Screen::create(context)`;
// the screen object lives as long as its root widget (freed on "destroy"), and with it its
// provider subscriptions and timers.
struct ScreenContext {
  std::shared_ptr<providers::ProviderContainer> container;
  // Navigation by location: push("/home/settings"), pop().
  std::shared_ptr<Router> router;
  // The texts of the resolved locale; never null below the root view.
  std::shared_ptr<const AppLocalizations> localizations;
  std::shared_ptr<CurrentTheme> theme;
};

}  // namespace pellora
