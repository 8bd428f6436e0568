#pragma once

#include "core/theme/app_background_painter.h"
#include "core/theme/theme.h"

#include <gtk/gtk.h>

#include <chrono>

namespace pellora {

// AppBackground: the decorative backdrop behind every screen, a GTK container with one child
// (the screen's content) that fills all the space it is given and paints, behind the child,
// the diagonal gradient and the two glow discs of its theme.
class AppBackground {
 public:
  // How long a theme change takes to blend into the backdrop; the same as the CSS transitions.
  static constexpr std::chrono::milliseconds themeChangeDuration{200};

  static GType type();

  // A new floating widget around child (may be null) showing theme.
  static GtkWidget* create(GtkWidget* child, const Theme& theme);

  // Shows theme. While the widget is on screen the backdrop blends from what it shows into the
  // new theme over themeChangeDuration, linearly, like the CSS of the standard widgets;
  // otherwise it switches at once.
  static void setTheme(GtkWidget* background, const Theme& theme);

  // The colours the backdrop paints with right now (mid-blend during a change).
  static AppBackgroundColors shownColors(GtkWidget* background);
};

}  // namespace pellora
