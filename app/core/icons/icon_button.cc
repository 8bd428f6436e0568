/*
 * Assembles an icon-only button and sets its text through one function, at creation and later, so
 * tooltip and accessible name stay equal.
 */
#include "core/icons/icon_button.h"

#include "view/ink_response.h"

namespace pellora::icons {

GtkWidget* createIconButton(Icon icon, const std::string& tooltip, int pixelSize) {
  GtkWidget* button = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(button), createIcon(icon, pixelSize));
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "icon-button");
  view::InkResponse::attach(button);
  // GTK's default alignment is fill, which would stretch the button, and its round ink, to the
  // parent's allocation.
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  setIconButtonTooltip(button, tooltip);
  return button;
}

void setIconButtonTooltip(GtkWidget* button, const std::string& tooltip) {
  gtk_widget_set_tooltip_text(button, tooltip.c_str());
  atk_object_set_name(gtk_widget_get_accessible(button), tooltip.c_str());
}

}  // namespace pellora::icons
