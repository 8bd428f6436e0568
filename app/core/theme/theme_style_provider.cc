#include "core/theme/theme_style_provider.h"

#include "core/theme/theme_css.h"

#include <string>

namespace pellora {

ThemeStyleProvider::ThemeStyleProvider(GdkScreen* screen) : screen_(screen) {
  g_object_ref(screen_);
}

ThemeStyleProvider::~ThemeStyleProvider() {
  if (provider_) {
    gtk_style_context_remove_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
  g_object_unref(screen_);
}

void ThemeStyleProvider::apply(const Theme& theme) {
  if (provider_ && theme == applied_) return;
  const std::string css = themeCss(theme);
  GtkCssProvider* fresh = gtk_css_provider_new();
  GError* error = nullptr;
  if (!gtk_css_provider_load_from_data(fresh, css.c_str(), static_cast<gssize>(css.size()),
                                       &error)) {
    // Generated from a fixed template: a failure here is a bug in themeCss, not a user error.
    g_critical("theme CSS: %s", error->message);
    g_error_free(error);
  }
  // Add before removing: at equal priority the later provider wins, so no frame is unstyled.
  gtk_style_context_add_provider_for_screen(screen_, GTK_STYLE_PROVIDER(fresh),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (provider_) {
    gtk_style_context_remove_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
  provider_ = fresh;
  applied_ = theme;
}

}  // namespace pellora
