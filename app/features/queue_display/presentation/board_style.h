#pragma once

#include <gtk/gtk.h>

namespace pellora {

// The board's own style rules (the ready heading's colour, the divider, the connection notice, the
// sign-out dialog) on top of the theme's CSS; they name theme colours, so they follow a theme
// change by themselves.
// Installed once per display, above the theme's sheet (whose `.pellora label` rule is as
// specific as ours), by every widget that uses them.
void installBoardStyle(GdkScreen* screen);

}  // namespace pellora
