/*
 * Waits for the colour scheme to start, then gives that same object to the root view together with
 * the desktop's locales and the screen factories.
 */
#include "app.h"

#include "root/root_view.h"
#include "root/screen_factories.h"
#include "view/locale_resolution.h"
#include "view/system_color_scheme.h"

#include <utility>

namespace pellora {

async::Task<GtkWidget*> App::build(std::shared_ptr<providers::ProviderContainer> container) {
  const auto colorScheme = view::SystemColorScheme::create();
  co_await colorScheme->start();
  co_return RootView::create(
      std::move(container),
      RootViewOptions{colorScheme, view::desktopPreferredLocales(), appScreenFactories()});
}

}  // namespace pellora
