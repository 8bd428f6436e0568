#pragma once

#include "core/icons/icons.h"

#include <gtk/gtk.h>

#include <string>

namespace pellora::icons {

// An icon-only button with a 24-pixel icon in the theme's icon-button look (style class
// "icon-button"), with the ink of every pressable control (view::InkResponse) clipped to its
// circle. Its tooltip is also its accessible name, so screen readers and tests find it by what
// the tooltip says.
GtkWidget* createIconButton(Icon icon, const std::string& tooltip, int pixelSize = 24);

// Changes tooltip and accessible name together (a change of language).
void setIconButtonTooltip(GtkWidget* button, const std::string& tooltip);

}  // namespace pellora::icons
