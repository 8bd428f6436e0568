#pragma once

#include "core/theme/theme.h"
#include "features/queue_display/presentation/number_chip.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellora {

// NumberGrid: the tiles of one column as a single custom-drawn widget, for a GtkScrolledWindow
// (tiles are not widgets). For an available width W it has n = max(1, ceil(W / (140 + 16)))
// square tiles per row, 16 apart in both directions; its height follows from its width. A number
// size scale s multiplies the tile, the spacing and the number (n = max(1, ceil(W / (s * 156)))).
// It paints only the rows inside the area being drawn, and a tile's entrance is made the first time
// the tile is drawn. Tiles are kept by position: when the list changes, a position that shows the
// same number keeps its tile (no new entrance); any other position gets a new one.
class NumberGrid {
 public:
  static constexpr double spacing = 16.0;
  static constexpr double tileExtent = 140.0;

  static GType type();
  static GtkWidget* create(bool isReady, const Theme& theme);

  static void setNumbers(GtkWidget* grid, const std::vector<std::int64_t>& numbers);
  // The tiles' colours follow a theme change like the CSS transitions do.
  static void setTheme(GtkWidget* grid, const Theme& theme);

  // Blends to the new scale like a theme change; the tiles stay (no entrance replayed).
  static void setScale(GtkWidget* grid, double scale);
  // The scale drawn now (mid-blend during a change).
  static double shownScale(GtkWidget* grid);

  static int columnsFor(int width, double scale = 1.0);
  static double tileSideFor(int width, double scale = 1.0);

  static std::size_t count(GtkWidget* grid);
  // The tile at a position, or null beyond the list.
  static const detail::NumberChip* tileAt(GtkWidget* grid, std::size_t index);
  // The colours the tiles are painted with right now (mid-blend during a theme change).
  static NumberChipColors shownColors(GtkWidget* grid);
};

}  // namespace pellora
