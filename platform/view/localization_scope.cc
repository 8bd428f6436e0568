/*
 * Hangs shared values on widgets as GObject data, one quark per scope, and finds them by walking
 * up the parents.
 */
#include "view/localization_scope.h"

#include <string>

namespace pellora::view::detail {

GQuark newScopeQuark() {
  // Equal strings give equal quarks, so the counter makes every name new.
  static unsigned next = 0;
  return g_quark_from_string(("pellora-scope-" + std::to_string(next++)).c_str());
}

void provideScope(GtkWidget* widget, GQuark quark, std::shared_ptr<const void> value) {
  if (!value) {
    g_object_set_qdata(G_OBJECT(widget), quark, nullptr);
    return;
  }
  // The widget owns this heap copy; GObject runs the deleter on replacement or finalization.
  g_object_set_qdata_full(
      G_OBJECT(widget), quark, new std::shared_ptr<const void>(std::move(value)),
      [](gpointer data) { delete static_cast<std::shared_ptr<const void>*>(data); });
}

std::shared_ptr<const void> nearestScope(GtkWidget* widget, GQuark quark) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    if (auto* value = static_cast<std::shared_ptr<const void>*>(
            g_object_get_qdata(G_OBJECT(widget), quark))) {
      return *value;
    }
  }
  return nullptr;
}

}  // namespace pellora::view::detail
