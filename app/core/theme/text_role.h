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

// Gives a label a role: its style class, and its letter spacing as a Pango attribute, since GTK 3
// CSS truncates letter-spacing to whole pixels and every role's spacing is below one. The
// spacing is the same in every theme, so this is done once per label.
void applyTextRole(GtkLabel* label, TextRole role, const TextTheme& textTheme);

}  // namespace pellora
