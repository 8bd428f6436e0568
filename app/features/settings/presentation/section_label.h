#pragma once

#include "core/theme/text_theme.h"

#include <gtk/gtk.h>

#include <string>

namespace pellora {

namespace detail {

// SectionLabel: the heading of a settings section, in the title-medium role and the scheme's
// on-surface-variant colour.
class SectionLabel {
 public:
  // The style class that marks a heading.
  static constexpr char cssClass[] = "section-label";

  static GtkWidget* create(const std::string& text, const TextTheme& textTheme);
};

}  // namespace detail

}  // namespace pellora
