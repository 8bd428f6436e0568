#pragma once

#include <gtk/gtk.h>

namespace pellora {

// SettingsContentWidth: the container that keeps the settings column between its minimum and a
// limit. It asks for the limit as its natural width (or the child's minimum, when that is
// larger) and for the child's minimum as its own, so with a start, centre or end alignment it is
// min(limit, space) wide: a wide window never stretches the content, a narrow one still fits it.
// Heights follow the child for the width given.
class SettingsContentWidth {
 public:
  static GType type();

  static GtkWidget* create(GtkWidget* child, int maxWidth);
};

}  // namespace pellora
