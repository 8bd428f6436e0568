#include "view/style_provider_swap.h"

namespace pellora::view {

StyleProviderSwap::StyleProviderSwap(GdkScreen* screen, guint priority)
    : screen_(GDK_SCREEN(g_object_ref(screen))), priority_(priority) {}

StyleProviderSwap::~StyleProviderSwap() {
  if (provider_) {
    gtk_style_context_remove_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
  g_object_unref(screen_);
}

bool StyleProviderSwap::swap(std::string_view css, std::string* error) {
  if (provider_ && css == css_) return true;
  GtkCssProvider* fresh = gtk_css_provider_new();
  GError* loadError = nullptr;
  if (!gtk_css_provider_load_from_data(fresh, css.data(), static_cast<gssize>(css.size()),
                                       &loadError)) {
    // GTK drops the whole sheet on an error: keep showing the current one.
    if (error) *error = loadError ? loadError->message : "unreadable style sheet";
    if (loadError) g_error_free(loadError);
    g_object_unref(fresh);
    return false;
  }
  // Add before removing: at equal priority the later provider wins, so no frame goes unstyled.
  gtk_style_context_add_provider_for_screen(screen_, GTK_STYLE_PROVIDER(fresh), priority_);
  if (provider_) {
    gtk_style_context_remove_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
  provider_ = fresh;
  css_ = css;
  return true;
}

}  // namespace pellora::view
