#pragma once

#include <gtk/gtk.h>

namespace pellora {

// The board's own style rules (the ready heading's colour, the divider, the connection notice) on
// top of the theme's CSS; they name theme colours, so they follow a theme change by themselves.
void applyBoardStyle(GtkWidget* widget);

}  // namespace pellora
