#include "app.h"

#include "embedding/trace.h"
#include "features/auth/presentation/auth_notifier.h"

#include <string>
#include <string_view>
#include <utility>

namespace pellora {
namespace {

constexpr std::string_view initialLocation = "/login";

// The navigation rule in its smallest form: no move while the state is still being decided.
std::string_view redirect(const AuthState& state, std::string_view current) {
  if (state.is<AuthAuthenticated>()) return "/home";
  if (state.is<AuthInitial>() || state.is<AuthLoading>()) return current;
  return "/login";
}

struct Placeholder {
  // Declared first, so the subscription closes before the graph goes.
  std::shared_ptr<providers::ProviderContainer> container;
  providers::ProviderSubscription authSubscription;
  GtkLabel* label = nullptr;
  std::string location;

  void show(std::string_view next) {
    if (next == location) return;
    location = next;
    g_autofree gchar* markup = g_markup_printf_escaped(
        "<span foreground=\"#ffffff\" size=\"xx-large\">%s</span>", location.c_str());
    gtk_label_set_markup(label, markup);
    embedding::trace("route: " + location);
  }
};

}  // namespace

GtkWidget* App::build(std::shared_ptr<providers::ProviderContainer> container) {
  GtkWidget* label = gtk_label_new(nullptr);
  auto* page = new Placeholder{std::move(container), {}, GTK_LABEL(label), {}};
  page->show(redirect(page->container->read(authProvider), initialLocation));
  page->authSubscription =
      page->container->listen(authProvider, [page](const AuthState&, const AuthState& next) {
        page->show(redirect(next, page->location));
      });
  g_signal_connect(
      label, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { delete static_cast<Placeholder*>(data); }), page);
  return label;
}

}  // namespace pellora
