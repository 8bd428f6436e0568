#pragma once

#include <gtk/gtk.h>

namespace pellora {

// The few rules of the settings screen that the theme's style sheet does not have: the colours
// of the section headings, the swatch labels and the swatch check mark. They use the theme's
// colour names (@on_surface_variant, ...), so they follow every theme change and its transition.
//
// GTK 3 applies a widget's own providers to that widget only, so each styled widget gets the
// sheet itself; at the theme's priority a widget's own provider wins over the screen's.
void applySettingsStyle(GtkWidget* widget);

}  // namespace pellora
