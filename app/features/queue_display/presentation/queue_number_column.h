#pragma once

#include "core/theme/theme.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pellora {

// QueueNumberColumn(title, numbers, isReady): the heading in the headline-small role (in the
// primary colour for the ready column), and below it, filling the remaining height, the numbers
// as a vertically scrolling grid of tiles in list order. An empty list shows the heading alone.
class QueueNumberColumn {
 public:
  // A new floating widget.
  static GtkWidget* create(const std::string& title, const std::vector<std::int64_t>& numbers,
                           bool isReady, const Theme& theme);

  static void setNumbers(GtkWidget* column, const std::vector<std::int64_t>& numbers);
  // The custom-drawn tiles follow the theme; the heading follows the CSS.
  static void setTheme(GtkWidget* column, const Theme& theme);
  // The number size scale of the heading and the tiles; blends like a theme change.
  static void setScale(GtkWidget* column, double scale);

  static GtkWidget* headingOf(GtkWidget* column);
  // The NumberGrid inside the column's scrolled window.
  static GtkWidget* gridOf(GtkWidget* column);
};

}  // namespace pellora
