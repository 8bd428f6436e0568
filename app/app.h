#pragma once

#include "providers/provider_container.h"

#include <gtk/gtk.h>

#include <memory>

namespace pellora {

// The root view. For now a placeholder page that names the current location, "/login" or
// "/home" as the sign-in state decides, until the router and the screens take its place.
class App {
 public:
  // The root widget (floating). The widget owns the provider graph: closing the window tears the
  // graph down while GTK is still there.
  static GtkWidget* build(std::shared_ptr<providers::ProviderContainer> container);
};

}  // namespace pellora
