#include "features/auth/presentation/login_screen_style.h"

namespace pellora {
namespace {

constexpr const char* kInstalledKey = "pellora-login-screen-style";

constexpr const char* kCss = R"css(
.pellora .device-code-card { padding: 24px; }
.pellora .error-colored, .pellora label.error-colored { color: @error; }
.pellora .progress-indicator { color: @primary; }
)css";

}  // namespace

void installLoginScreenStyle(GdkScreen* screen) {
  if (g_object_get_data(G_OBJECT(screen), kInstalledKey)) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kCss, -1, nullptr);
  // Above the theme's sheet: between providers the higher priority wins whatever the selectors,
  // and the theme gives every label the colour of its parent.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_set_data_full(G_OBJECT(screen), kInstalledKey, provider, g_object_unref);
}

}  // namespace pellora
