#include "root/placeholder_screen.h"

#include "async/stream.h"
#include "core/theme/app_background.h"

#include <string>

namespace pellora {

GtkWidget* PlaceholderScreen::create(const ScreenContext& context, std::string_view routeName) {
  GtkWidget* label = gtk_label_new(std::string(routeName).c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(label), "headline-small");
  gtk_widget_show(label);
  GtkWidget* page = AppBackground::create(label, context.theme->value());
  // The widget owns the subscription, so the backdrop follows the theme for as long as it lives.
  auto* subscription = new async::StreamSubscription(context.theme->changes().listen(
      [page](const Theme& theme) { AppBackground::setTheme(page, theme); }));
  g_object_set_data_full(
      G_OBJECT(page), "pellora-theme-subscription", subscription,
      [](gpointer data) { delete static_cast<async::StreamSubscription*>(data); });
  return page;
}

}  // namespace pellora
