#include "features/settings/presentation/settings_style.h"

namespace pellora {
namespace {

constexpr char kSettingsCss[] = R"css(
label.section-label { color: @on_surface_variant; }
paletteswatch { -gtk-outline-radius: 17px; }
paletteswatch.selected label.swatch-label { color: @on_primary_container; font-weight: 700; }
.swatch-check { color: #ffffff; }
)css";

GtkCssProvider* settingsProvider() {
  // One sheet for the whole process: it does not depend on the theme.
  static GtkCssProvider* const provider = [] {
    GtkCssProvider* sheet = gtk_css_provider_new();
    gtk_css_provider_load_from_data(sheet, kSettingsCss, -1, nullptr);
    return sheet;
  }();
  return provider;
}

}  // namespace

void applySettingsStyle(GtkWidget* widget) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(settingsProvider()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace pellora
