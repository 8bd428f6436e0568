#pragma once

#include <gtk/gtk.h>

namespace pellora {

// The few rules of the sign-in screen that the theme's style sheet does not have: the error
// colour of the failure icon and of "The code has expired", the progress indicators' colour and
// the card's inner spacing. They use the theme's colour names, so a theme change reaches them
// through the same CSS transitions. Installed once per display, above the theme's sheet.
void installLoginScreenStyle(GdkScreen* screen);

}  // namespace pellora
