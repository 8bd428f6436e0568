#include "root/root_view.h"

#include "core/navigation/messenger_key_provider.h"
#include "core/router/app_router_provider.h"
#include "core/screen_context.h"
#include "core/settings/locale_notifier.h"
#include "root/app_locale.h"
#include "root/app_theme_binding.h"
#include "root/routed_pages.h"
#include "view/page_stack.h"

#include <utility>

namespace pellora {
namespace {

constexpr const char* applicationTitle = "Pellora";

void nameApplication() {
  // GLib warns when the name is set twice, and tests build more than one root per process.
  static bool named = false;
  if (named) return;
  named = true;
  g_set_application_name(applicationTitle);
}

// Everything the root widget owns, in the order it is set up; torn down in reverse.
struct Root {
  std::shared_ptr<providers::ProviderContainer> container;
  std::shared_ptr<view::MessengerKey> messengerKey;
  std::unique_ptr<AppThemeBinding> theme;
  GtkWidget* stack = nullptr;
  std::unique_ptr<RoutedPages> pages;
};

void onDestroy(GtkWidget*, gpointer data) {
  auto* root = static_cast<Root*>(data);
  // No navigation may reach the stack while it goes; the screens then go before the graph
  // they are subscribed to.
  root->pages.reset();
  if (root->stack) {
    GtkWidget* stack = std::exchange(root->stack, nullptr);
    gtk_widget_destroy(stack);
  }
  delete root;
}

}  // namespace

GtkWidget* RootView::create(std::shared_ptr<providers::ProviderContainer> container,
                            RootViewOptions options) {
  nameApplication();
  GtkWidget* widget = gtk_overlay_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "pellora");

  auto* root = new Root{std::move(container), {}, {}, nullptr, {}};
  g_signal_connect(widget, "destroy", G_CALLBACK(onDestroy), root);

  // The overlay is the message area: transient messages would lie over the pages.
  root->messengerKey = root->container->read(messengerKeyProvider);
  root->messengerKey->attach(widget);

  root->theme = std::make_unique<AppThemeBinding>(root->container, std::move(options.colorScheme),
                                                  gtk_widget_get_screen(widget));

  const auto localizations =
      loadAppLocalizations(root->container->read(localeProvider), options.desktopLocales);
  appLocalizationsScope.provide(widget, localizations);

  root->stack = view::PageStack::create();
  gtk_container_add(GTK_CONTAINER(widget), root->stack);
  gtk_widget_show(root->stack);
  root->pages = std::make_unique<RoutedPages>(
      root->stack,
      ScreenContext{root->container, root->container->read(appRouterProvider), localizations,
                    root->theme->current()},
      std::move(options.screens));
  return widget;
}

}  // namespace pellora
