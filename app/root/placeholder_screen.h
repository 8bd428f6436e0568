#pragma once

#include "core/screen_context.h"

#include <gtk/gtk.h>

#include <string_view>

namespace pellora {

// A page that names its route on the backdrop, for a route whose screen does not exist yet.
class PlaceholderScreen {
 public:
  static GtkWidget* create(const ScreenContext& context, std::string_view routeName);
};

}  // namespace pellora
