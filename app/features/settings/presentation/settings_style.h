#pragma once

#include <gtk/gtk.h>

namespace pellora {

// The few rules of the settings screen that the theme's style sheet does not have: the colours
// of the section headings, the swatch labels and the swatch check mark. They use the theme's
// colour names (@on_surface_variant, ...), so they follow every theme change and its transition.
// Installed once per display, above the theme's sheet, by every widget that uses them.
void installSettingsStyle(GdkScreen* screen);

}  // namespace pellora
