/*
 * Maps a text role to its style and its CSS class, and applies both to GTK labels. applyTextRole
 * swaps the class and then hands the role's style to applyTextMetrics, which sets the spacing and
 * line height as Pango attributes and turns off hinting. A label that gets its class elsewhere can
 * go through applyTextMetrics alone.
 */
#include "core/theme/text_role.h"

#include <cmath>
#include <string>

namespace pellora {

const TextStyle& textStyleOf(const TextTheme& t, TextRole role) {
  switch (role) {
    case TextRole::displayLarge:
      return t.displayLarge;
    case TextRole::displayMedium:
      return t.displayMedium;
    case TextRole::displaySmall:
      return t.displaySmall;
    case TextRole::headlineLarge:
      return t.headlineLarge;
    case TextRole::headlineMedium:
      return t.headlineMedium;
    case TextRole::headlineSmall:
      return t.headlineSmall;
    case TextRole::titleLarge:
      return t.titleLarge;
    case TextRole::titleMedium:
      return t.titleMedium;
    case TextRole::titleSmall:
      return t.titleSmall;
    case TextRole::bodyLarge:
      return t.bodyLarge;
    case TextRole::bodyMedium:
      return t.bodyMedium;
    case TextRole::bodySmall:
      return t.bodySmall;
    case TextRole::labelLarge:
      return t.labelLarge;
    case TextRole::labelMedium:
      return t.labelMedium;
    case TextRole::labelSmall:
      return t.labelSmall;
  }
  // Reached only by a value outside the enumerators; cssClassOf falls back to the same role, so
  // style and class still agree.
  return t.bodyMedium;
}

std::string_view cssClassOf(TextRole role) {
  switch (role) {
    case TextRole::displayLarge:
      return "display-large";
    case TextRole::displayMedium:
      return "display-medium";
    case TextRole::displaySmall:
      return "display-small";
    case TextRole::headlineLarge:
      return "headline-large";
    case TextRole::headlineMedium:
      return "headline-medium";
    case TextRole::headlineSmall:
      return "headline-small";
    case TextRole::titleLarge:
      return "title-large";
    case TextRole::titleMedium:
      return "title-medium";
    case TextRole::titleSmall:
      return "title-small";
    case TextRole::bodyLarge:
      return "body-large";
    case TextRole::bodyMedium:
      return "body-medium";
    case TextRole::bodySmall:
      return "body-small";
    case TextRole::labelLarge:
      return "label-large";
    case TextRole::labelMedium:
      return "label-medium";
    case TextRole::labelSmall:
      return "label-small";
  }
  return "body-medium";
}

void applyTextRole(GtkLabel* label, TextRole role, const TextTheme& textTheme) {
  GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(label));
  for (const TextRole other : allTextRoles) {
    // Removing the class of every role first leaves a label that changes role with one role class,
    // not two competing ones. The copy into a string supplies the terminating zero that GTK needs
    // and a string_view does not promise.
    gtk_style_context_remove_class(context, std::string(cssClassOf(other)).c_str());
  }
  gtk_style_context_add_class(context, std::string(cssClassOf(role)).c_str());
  applyTextMetrics(label, textStyleOf(textTheme, role));
}

PangoAttribute* lineHeightAttribute(double lineHeight, guint start) {
  // Pango counts in units of 1 / PANGO_SCALE, which is 1024, so a line height of 20 becomes 20480.
  // The end index keeps its default, the end of the text. The caller owns the attribute until it
  // is put into a list.
  PangoAttribute* attribute =
      pango_attr_line_height_new_absolute(static_cast<int>(std::lround(lineHeight * PANGO_SCALE)));
  attribute->start_index = start;
  return attribute;
}

void applyTextMetrics(GtkLabel* label, const TextStyle& style) {
  // Keep the label's other attributes; replace only the spacing and the height.
  PangoAttrList* attributes = gtk_label_get_attributes(label);
  // The list still belongs to the label, and is null when none was set, so the changes go into a
  // copy or a new list.
  attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
  // Changing, unlike inserting, replaces an attribute of the same type, so repeated calls do not
  // pile up. The list takes over the attribute. A spacing of -0.5 becomes -512 units.
  pango_attr_list_change(attributes, pango_attr_letter_spacing_new(static_cast<int>(
                                         std::lround(style.letterSpacing * PANGO_SCALE))));
  pango_attr_list_change(attributes, lineHeightAttribute(style.lineHeight));
  gtk_label_set_attributes(label, attributes);
  // The label keeps its own reference, so only the one held here is given up.
  pango_attr_list_unref(attributes);

  // Fractional spacing on hinted glyphs rounds some advances the other way, which shows as gaps
  // inside words ("pale tte"); unhinted glyphs and metrics keep the spacing even.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  gtk_widget_set_font_options(GTK_WIDGET(label), options);
  // The widget has stored a copy of the options, so these can be freed.
  cairo_font_options_destroy(options);
}

}  // namespace pellora
