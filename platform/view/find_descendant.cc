/*
 * Recurses depth first, asking the predicate about a widget before its children and passing the
 * first match back up.
 */
#include "view/find_descendant.h"

namespace pellora::view {

GtkWidget* findDescendant(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  if (!root) return nullptr;
  if (match(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::function<bool(GtkWidget*)>& match;
    GtkWidget* found;
  } search{match, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        // gtk_container_forall cannot be stopped early, so after a match the remaining children
        // are skipped.
        if (!s->found) s->found = findDescendant(child, s->match);
      },
      &search);
  return search.found;
}

}  // namespace pellora::view
