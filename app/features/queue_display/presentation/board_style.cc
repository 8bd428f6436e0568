#include "features/queue_display/presentation/board_style.h"

namespace pellora {
namespace {

constexpr char kBoardCss[] = R"css(
label.ready-heading { color: @primary; }
separator.board-divider { background-color: @outline_variant; min-width: 1px; }
box.connection-notice {
  background-color: @error_container;
  border-radius: 12px;
  padding: 4px 14px 4px 10px;
}
box.connection-notice, box.connection-notice image, box.connection-notice label {
  color: @on_error_container;
}
)css";

GtkCssProvider* boardProvider() {
  // One sheet for the whole process: it does not depend on the theme.
  static GtkCssProvider* const provider = [] {
    GtkCssProvider* sheet = gtk_css_provider_new();
    gtk_css_provider_load_from_data(sheet, kBoardCss, -1, nullptr);
    return sheet;
  }();
  return provider;
}

}  // namespace

void applyBoardStyle(GtkWidget* widget) {
  // Above the theme's sheet, whose `.pellora label` rule is as specific as ours.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(boardProvider()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace pellora
