/*
 * Makes a start-aligned label, sets its font from a text role, tags it with the heading's style
 * class and asks for the settings style on the label's screen.
 */
#include "features/settings/presentation/section_label.h"

#include "core/theme/text_role.h"
#include "features/settings/presentation/settings_style.h"

namespace pellora {

GtkWidget* detail::SectionLabel::create(const std::string& text, const TextTheme& textTheme) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  // halign places the label in its parent; xalign places the text inside a label given more width
  // than it needs.
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  applyTextRole(GTK_LABEL(label), TextRole::titleMedium, textTheme);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), cssClass);
  installSettingsStyle(gtk_widget_get_screen(label));
  return label;
}

}  // namespace pellora
