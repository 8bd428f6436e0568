#pragma once

#include "core/theme/text_theme.h"

#include <gtk/gtk.h>

#include <array>
#include <string_view>

namespace pellora {

// The roles of the text theme, for widgets that pick one.
enum class TextRole {
  displayLarge,
  displayMedium,
  displaySmall,
  headlineLarge,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};

inline constexpr std::array allTextRoles = {
    TextRole::displayLarge,  TextRole::displayMedium,  TextRole::displaySmall,
    TextRole::headlineLarge, TextRole::headlineMedium, TextRole::headlineSmall,
    TextRole::titleLarge,    TextRole::titleMedium,    TextRole::titleSmall,
    TextRole::bodyLarge,     TextRole::bodyMedium,     TextRole::bodySmall,
    TextRole::labelLarge,    TextRole::labelMedium,    TextRole::labelSmall,
};

const TextStyle& textStyleOf(const TextTheme& textTheme, TextRole role);

// The style class that gives a label the role's size and weight in the theme CSS
// ("headline-small" for headlineSmall).
std::string_view cssClassOf(TextRole role);

// Gives a label a role: its style class (size, weight and colour in the theme CSS), and the
// role's letter spacing and line height (applyTextMetrics). Both are the same in every theme, so
// this is done once per label.
void applyTextRole(GtkLabel* label, TextRole role, const TextTheme& textTheme);

// The role's letter spacing and line height as Pango attributes over the whole text, keeping the
// label's other attributes: GTK 3 CSS truncates letter-spacing to whole pixels (every role's is
// below one) and has no line-height. Every line of the label, wrapped or not, is then exactly
// `style.lineHeight` high, the text centred in it. For a label whose size and colour come from its
// parent's CSS (a button's label) without the role's class.
void applyTextMetrics(GtkLabel* label, const TextStyle& style);

// The line height as a Pango attribute for the text from byte `start` on (a second line in
// another role), or over the whole text.
PangoAttribute* lineHeightAttribute(double lineHeight, guint start = 0);

}  // namespace pellora
