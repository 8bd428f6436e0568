#include "view/style_sheet.h"

namespace pellora::view {
namespace {

// The sheet loaded from css and put on screen, or null with error set when css does not load.
GtkCssProvider* addSheet(GdkScreen* screen, std::string_view css, guint priority,
                         std::string* error) {
  GtkCssProvider* sheet = gtk_css_provider_new();
  GError* loadError = nullptr;
  if (!gtk_css_provider_load_from_data(sheet, css.data(), static_cast<gssize>(css.size()),
                                       &loadError)) {
    // GTK drops the whole sheet on an error.
    if (error) *error = loadError ? loadError->message : "unreadable style sheet";
    if (loadError) g_error_free(loadError);
    g_object_unref(sheet);
    return nullptr;
  }
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(sheet), priority);
  return sheet;
}

}  // namespace

void installStyleSheet(GdkScreen* screen, const char* name, std::string_view css, guint priority) {
  if (g_object_get_data(G_OBJECT(screen), name)) return;
  std::string error;
  GtkCssProvider* sheet = addSheet(screen, css, priority, &error);
  // A fixed sheet of the program's own: an error is a bug in its text, not a user's.
  if (!sheet) {
    g_critical("style sheet %s: %s", name, error.c_str());
    return;
  }
  g_object_set_data_full(G_OBJECT(screen), name, sheet, g_object_unref);
}

StyleSheet::StyleSheet(GdkScreen* screen, guint priority)
    : screen_(GDK_SCREEN(g_object_ref(screen))), priority_(priority) {}

StyleSheet::~StyleSheet() {
  if (provider_) {
    gtk_style_context_remove_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
  g_object_unref(screen_);
}

bool StyleSheet::swap(std::string_view css, std::string* error) {
  if (provider_ && css == css_) return true;
  // Added before the old one goes: at equal priority the later sheet wins, so no frame goes
  // unstyled. On an error the current sheet stays.
  GtkCssProvider* fresh = addSheet(screen_, css, priority_, error);
  if (!fresh) return false;
  if (provider_) {
    gtk_style_context_remove_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
  }
  provider_ = fresh;
  css_ = css;
  return true;
}

}  // namespace pellora::view
