#pragma once

#include "core/screen_context.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>

namespace pellora {

// Builds a fresh screen for a route: the screen's root widget, floating.
using ScreenFactory = std::function<GtkWidget*(const ScreenContext& context)>;
// By route name ("login", "home", "settings").
using ScreenFactories = std::map<std::string, ScreenFactory, std::less<>>;

// The program's screens.
ScreenFactories appScreenFactories();

}  // namespace pellora
