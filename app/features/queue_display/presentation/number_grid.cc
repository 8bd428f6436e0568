/*
 * Measures, paints and updates a grid of number tiles inside one GTK widget. Its data sits in a
 * GridState: a setter changes the tiles or a transition's target there, and GTK's size and draw
 * callbacks read the same state. Measuring, drawing and the redraw of a single tile take columns
 * and tile side from the same two functions at the current blended scale, so their geometry
 * agrees. A grid has to come from create(), which fills the transitions that measuring and drawing
 * dereference without a check.
 */
#include "features/queue_display/presentation/number_grid.h"

#include "view/color_transition.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace pellora {
namespace {

struct GridState {
  bool isReady = false;
  std::vector<detail::NumberChip> tiles;
  std::unique_ptr<view::ValueTransition<double>> scale;
  std::unique_ptr<view::ColorTransition> fill;
  std::unique_ptr<view::ColorTransition> border;
  std::unique_ptr<view::ColorTransition> number;
};

// GObject allocates this struct without running C++ constructors, so the C++ members live behind a
// pointer. The parent has to stay the first member, because GTK casts the same address to
// GtkWidget.
struct PelloraNumberGrid {
  GtkWidget parent;
  GridState* state;
};

struct PelloraNumberGridClass {
  GtkWidgetClass parentClass;
};

G_DEFINE_TYPE(PelloraNumberGrid, pellora_number_grid, GTK_TYPE_WIDGET)

GridState& stateOf(GtkWidget* widget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(widget, NumberGrid::type(), PelloraNumberGrid)->state;
}

// Division rounded up: 13 tiles in 6 columns give (13 + 5) / 6 = 3 rows, and no tiles give 0. It
// needs at least one column, which columnsFor guarantees.
int rowsFor(std::size_t count, int columns) {
  return static_cast<int>((count + columns - 1) / columns);
}

double scaleOf(GtkWidget* widget) {
  return stateOf(widget).scale->value();
}

double heightFor(std::size_t count, int width, double scale) {
  const int rows = rowsFor(count, NumberGrid::columnsFor(width, scale));
  // Without this an empty grid would count minus one gap and get a negative height.
  if (rows == 0) return 0;
  return rows * NumberGrid::tileSideFor(width, scale) + (rows - 1) * NumberGrid::spacing * scale;
}

// Redraws one tile's square, with room for its overshoot.
void queueTileDraw(GtkWidget* widget, std::size_t index) {
  const int width = gtk_widget_get_allocated_width(widget);
  const double scale = scaleOf(widget);
  const int columns = NumberGrid::columnsFor(width, scale);
  const double side = NumberGrid::tileSideFor(width, scale);
  const double pitch = side + NumberGrid::spacing * scale;
  const double x = static_cast<double>(index % columns) * pitch;
  const double y = static_cast<double>(index / columns) * pitch;
  // A tile grows about its centre, so a tenth of the side on each edge covers a scale of up to
  // 1.2; the 2 pixels more leave room for rounding. A side of 120 gives a margin of 14.
  const double margin = side * 0.1 + 2;
  gtk_widget_queue_draw_area(widget, static_cast<int>(std::floor(x - margin)),
                             static_cast<int>(std::floor(y - margin)),
                             static_cast<int>(std::ceil(side + 2 * margin)),
                             static_cast<int>(std::ceil(side + 2 * margin)));
}

GtkSizeRequestMode requestMode(GtkWidget*) {
  return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// Any width will do: a narrow grid shows one tile per row.
void preferredWidth(GtkWidget*, int* minimum, int* natural) {
  *minimum = *natural = 1;
}

// Rounded up, so that a fractional height does not cut off the last row. 13 tiles at width 800 and
// scale 1 need 3 * 120 + 2 * 16 = 392.
void preferredHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural) {
  *minimum = *natural =
      static_cast<int>(std::ceil(heightFor(stateOf(widget).tiles.size(), width, scaleOf(widget))));
}

// A height asked for without a width is the one at the minimum width of 1, where the tiles stand
// in a single column.
void preferredHeight(GtkWidget* widget, int* minimum, int* natural) {
  preferredHeightForWidth(widget, 1, minimum, natural);
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  GridState& state = stateOf(widget);
  if (state.tiles.empty()) return FALSE;
  const int width = gtk_widget_get_allocated_width(widget);
  const double scale = state.scale->value();
  const int columns = NumberGrid::columnsFor(width, scale);
  const double side = NumberGrid::tileSideFor(width, scale);
  const double pitch = side + NumberGrid::spacing * scale;
  const int rows = rowsFor(state.tiles.size(), columns);

  // Only the rows in the area being drawn (the visible part, or one tile's square); a row
  // beyond on each side for the overshoot of an entrance.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // Both ends are clamped to existing rows. With a pitch of 136 and 3 rows, an area from 300 to
  // 500 gives rows 1 to 2.
  const int firstRow = std::max(0, static_cast<int>(std::floor(y1 / pitch)) - 1);
  const int lastRow = std::min(rows - 1, static_cast<int>(std::floor(y2 / pitch)) + 1);

  const NumberChipColors colors{state.fill->value(), state.border->value(), state.number->value()};
  // One layout serves the whole pass, as the tiles share a font and paint() sets the text. The
  // layout keeps its own copy of the description, so the font can be freed at once.
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  PangoFontDescription* font = detail::NumberChip::numberFont(scale);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);

  for (int row = firstRow; row <= lastRow; ++row) {
    const double y = row * pitch;
    for (int column = 0; column < columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row) * columns + column;
      // The last row may be only partly filled.
      if (index >= state.tiles.size()) break;
      const double x = column * pitch;
      // Not in the area after all: leave the tile unmade until it is.
      if (x > x2 || x + side < x1 || y > y2 || y + side < y1) continue;
      detail::NumberChip& tile = state.tiles[index];
      // Only the first call for a tile makes its entrance and stores the callback; later draws
      // leave both as they are. The stored index stays right because setNumbers never moves a tile
      // to another position.
      tile.state(widget, [widget, index] { queueTileDraw(widget, index); });
      cairo_save(cr);
      cairo_translate(cr, x, y);
      tile.paint(cr, side, scale, colors, layout);
      cairo_restore(cr);
    }
  }
  g_object_unref(layout);
  return FALSE;
}

void finalize(GObject* object) {
  // GObject runs no C++ destructors, so the tiles and transitions are deleted here, before the
  // parent class finalizes the object.
  delete reinterpret_cast<PelloraNumberGrid*>(object)->state;
  G_OBJECT_CLASS(pellora_number_grid_parent_class)->finalize(object);
}

void pellora_number_grid_class_init(PelloraNumberGridClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->get_request_mode = requestMode;
  widgetClass->get_preferred_width = preferredWidth;
  widgetClass->get_preferred_height = preferredHeight;
  widgetClass->get_preferred_height_for_width = preferredHeightForWidth;
  widgetClass->draw = draw;
  gtk_widget_class_set_css_name(widgetClass, "numbergrid");
}

void pellora_number_grid_init(PelloraNumberGrid* self) {
  self->state = new GridState();
  // The grid draws on its parent's window, and GTK has to know this before the widget is realized.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

}  // namespace

GType NumberGrid::type() {
  return pellora_number_grid_get_type();
}

GtkWidget* NumberGrid::create(bool isReady, const Theme& theme) {
  GtkWidget* grid = GTK_WIDGET(g_object_new(type(), nullptr));
  GridState& state = stateOf(grid);
  state.isReady = isReady;
  const NumberChipColors colors = numberChipColors(theme.colorScheme, isReady);
  state.fill = std::make_unique<view::ColorTransition>(grid, colors.fill);
  state.border = std::make_unique<view::ColorTransition>(grid, colors.border);
  state.number = std::make_unique<view::ColorTransition>(grid, colors.number);
  state.scale = std::make_unique<view::ValueTransition<double>>(grid, 1.0, view::lerpDouble,
                                                                view::themeChangeDuration);
  // The height depends on the scale, so each frame of the blend needs a new layout, not just a
  // redraw.
  state.scale->setOnFrame([grid] { gtk_widget_queue_resize(grid); });
  return grid;
}

void NumberGrid::setNumbers(GtkWidget* grid, const std::vector<std::int64_t>& numbers) {
  GridState& state = stateOf(grid);
  const std::size_t before = state.tiles.size();
  std::vector<detail::NumberChip> tiles;
  tiles.reserve(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i < state.tiles.size() && state.tiles[i].number() == numbers[i]) {
      // Going from 5, 7, 9 to 5, 9 keeps the tile of 5 but makes a new one for 9, which has
      // changed position. Moving a tile hands over its entrance by pointer, so a running one
      // carries on.
      tiles.push_back(std::move(state.tiles[i]));
    } else {
      tiles.emplace_back(numbers[i], state.isReady);
    }
  }
  // The tiles that left release their entrance controllers here.
  state.tiles = std::move(tiles);
  // At a given width and scale the height depends only on the number of tiles, so an equal count
  // needs just a redraw.
  if (before != state.tiles.size()) {
    gtk_widget_queue_resize(grid);
  } else {
    gtk_widget_queue_draw(grid);
  }
}

void NumberGrid::setTheme(GtkWidget* grid, const Theme& theme) {
  GridState& state = stateOf(grid);
  const NumberChipColors colors = numberChipColors(theme.colorScheme, state.isReady);
  state.fill->setTarget(colors.fill);
  state.border->setTarget(colors.border);
  state.number->setTarget(colors.number);
}

// The scale must be above zero, since columnsFor divides by it. The column count changes in whole
// steps during the blend: at width 800, going from 1 to 1.5 takes it from 6 to 4.
void NumberGrid::setScale(GtkWidget* grid, double scale) {
  stateOf(grid).scale->setTarget(scale);
}

double NumberGrid::shownScale(GtkWidget* grid) {
  return scaleOf(grid);
}

// The minimum of 1 keeps tileSideFor from dividing by zero at width 0.
int NumberGrid::columnsFor(int width, double scale) {
  return std::max(1, static_cast<int>(std::ceil(width / ((tileExtent + spacing) * scale))));
}

// The tiles share what the gaps leave, so a row fills the width exactly: 800 at scale 1 gives 6
// columns and (800 - 5 * 16) / 6 = 120. A side can slightly exceed tileExtent: width 156 gives one
// tile of 156.
double NumberGrid::tileSideFor(int width, double scale) {
  const int columns = columnsFor(width, scale);
  return std::max(0.0, (width - spacing * scale * (columns - 1)) / columns);
}

std::size_t NumberGrid::count(GtkWidget* grid) {
  return stateOf(grid).tiles.size();
}

// The pointer refers into the tile list and is valid only until the next setNumbers, which
// replaces that list.
const detail::NumberChip* NumberGrid::tileAt(GtkWidget* grid, std::size_t index) {
  const GridState& state = stateOf(grid);
  return index < state.tiles.size() ? &state.tiles[index] : nullptr;
}

NumberChipColors NumberGrid::shownColors(GtkWidget* grid) {
  const GridState& state = stateOf(grid);
  return {state.fill->value(), state.border->value(), state.number->value()};
}

}  // namespace pellora
