#pragma once

#include "providers/provider_container.h"
#include "root/screen_factories.h"
#include "view/locale.h"
#include "view/system_color_scheme.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace pellora {

// What the root view takes from its surroundings.
struct RootViewOptions {
  // The desktop's light/dark preference for the "system" theme mode; best started already, so
  // the first frame has the right brightness. Required.
  std::shared_ptr<view::SystemColorScheme> colorScheme;
  // The desktop's languages, most preferred first; they decide when no language is stored.
  std::vector<view::Locale> desktopLocales;
  ScreenFactories screens;
};

// The top of the view tree: a widget with the style class "pellora" (the theme's CSS applies
// inside it) holding the router's page stack. It also is the message area of
// messengerKeyProvider's key and provides the localizations (appLocalizationsScope).
class RootView {
 public:
  // The root widget (floating). It owns the provider graph: destroying it (closing the window)
  // takes the pages down first, then its own subscriptions, then its hold on the graph, all
  // while GTK is still there.
  static GtkWidget* create(std::shared_ptr<providers::ProviderContainer> container,
                           RootViewOptions options);
};

}  // namespace pellora
