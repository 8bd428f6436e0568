#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace pellora::view {

// The first widget at or below root that match accepts, or null when none does. Root itself is
// asked first (as gtk_widget_get_ancestor counts the widget itself), then everything below it,
// depth first in GTK's own order, internal children included. For widgets that the code looking
// for them did not keep a handle to (a switcher's pages, a dialog on its host): every such search
// walks the tree this one way.
GtkWidget* findDescendant(GtkWidget* root, const std::function<bool(GtkWidget*)>& match);

}  // namespace pellora::view
