#pragma once

#include "async/task.h"
#include "providers/provider_container.h"

#include <gtk/gtk.h>

#include <memory>

namespace pellora {

// The root view of the program (RootView, app/root/): the router's pages of the program's
// screens, themed by the theme mode, the palette and the desktop's brightness, in the stored or
// the desktop's language.
class App {
 public:
  // The root widget (floating), which owns the provider graph. Completes once the desktop has
  // said whether it is dark (at most 300 ms), so the first frame already has the right theme.
  static async::Task<GtkWidget*> build(std::shared_ptr<providers::ProviderContainer> container);
};

}  // namespace pellora
