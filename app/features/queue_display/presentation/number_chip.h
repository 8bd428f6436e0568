#pragma once

#include "core/theme/argb.h"
#include "core/theme/color_scheme.h"
#include "view/animation_controller.h"

#include <gtk/gtk.h>
#include <pango/pango.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace pellora {

// The colours of a tile in its column.
struct NumberChipColors {
  Argb fill;
  Argb border;  // fully transparent: no border
  Argb number;

  bool operator==(const NumberChipColors&) const = default;
};

NumberChipColors numberChipColors(const ColorScheme& scheme, bool isReady);

namespace detail {

// The entrance of one tile: made with the tile and started forwards at once, so a new tile grows
// from nothing with a slight overshoot and fades in, then stays at full size and opacity.
class NumberChipState {
 public:
  static constexpr std::chrono::milliseconds entranceDuration{350};

  // `vsync` paces onFrame (a redraw of the tile) while the entrance runs; not kept alive.
  NumberChipState(GtkWidget* vsync, std::function<void()> onFrame);

  // Ease-out-back of the controller: overshoots 1 on the way.
  double scale() const;
  // Ease-out cubic of the controller.
  double opacity() const;
  bool isAnimating() const { return controller_.isAnimating(); }

 private:
  view::AnimationController controller_;
};

// The tile of one order number: a rounded square with the number centred in it, extra-bold, in
// the colours of its column, drawn with its entrance.
class NumberChip {
 public:
  static constexpr double cornerRadius = 20.0;
  static constexpr double numberSize = 40.0;
  static constexpr int numberWeight = 800;

  NumberChip(std::int64_t number, bool isReady) : number_(number), isReady_(isReady) {}

  std::int64_t number() const { return number_; }
  bool isReady() const { return isReady_; }

  // The entrance, made on first use (the first time the tile is drawn, so a tile that is
  // scrolled to later makes its entrance then), kept for the tile's lifetime.
  NumberChipState& state(GtkWidget* vsync, std::function<void()> onFrame);
  // Null until the tile was first drawn.
  const NumberChipState* existingState() const { return state_.get(); }

  // Paints the tile into the square (0, 0, side, side) of cr with its entrance applied; layout
  // is a layout in the number's font at the number size scale (numberFont(scale)). A number too
  // wide for the tile is drawn smaller, centred, until it fits. Nothing is painted while the
  // tile is too small or too faint to see.
  void paint(cairo_t* cr, double side, double sizeScale, const NumberChipColors& colors,
             PangoLayout* layout) const;

  // The number's font: Roboto, 40 pixels times the number size scale, weight 800.
  static PangoFontDescription* numberFont(double scale = 1.0);
  // Room kept free on each side of a number that has to be drawn smaller to fit.
  static constexpr double numberInset = 4.0;

 private:
  std::int64_t number_;
  bool isReady_;
  std::unique_ptr<NumberChipState> state_;
};

}  // namespace detail

}  // namespace pellora
