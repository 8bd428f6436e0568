#pragma once

#include "async/date_time.h"

#include <cairo.h>

#include <chrono>
#include <vector>

namespace pellora::view {

// The sparkle ink splash of one press on a control: a soft-edged wave that grows from the press
// point and drifts to the control's centre, with white specks twinkling in a thin ring at its
// edge. A pure function of the time since the press; InkResponse runs it on a control.
class SparkleSplash {
 public:
  static constexpr std::chrono::milliseconds duration{617};
  // The radius grows over this share of the duration and then stays.
  static constexpr double growShare = 0.75;
  // Both the wave and the specks are fully there from this share...
  static constexpr double fadeInShare = 0.13;
  // ...until this one; the wave is gone at the end, the specks at sparkleEndShare.
  static constexpr double holdShare = 0.40;
  static constexpr double sparkleEndShare = 0.90;
  // The final radius, in half-diagonals of the control's rectangle.
  static constexpr double radiusInHalfDiagonals = 2.3;
  // The ring of specks reaches this share of the final radius inside and outside the wave's edge.
  static constexpr double ringShare = 0.05;

  // The splash at one moment, in the control's coordinates.
  struct Look {
    double radius = 0;
    double centerX = 0;
    double centerY = 0;
    double waveOpacity = 0;
    double sparkleOpacity = 0;
    // Half the width of the ring of specks.
    double ringHalfWidth = 0;
  };

  static double finalRadius(double width, double height);
  // A press at (x, y) on a control of width x height, `elapsed` after the press.
  static Look lookAt(double width, double height, double x, double y, async::Duration elapsed);
};

// The speck noise of one control size: a pseudo-random value for every cell of a fine grid over
// the control. Computed once for a size and kept; every splash on a control of that size reads it.
class SparkleNoise {
 public:
  // A speck is one cell, this many pixels square.
  static constexpr int cellSize = 2;

  SparkleNoise(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // The value of the cell at (column, row), in [0, 1).
  float at(int column, int row) const { return values_[row * columns_ + column]; }

 private:
  int width_;
  int height_;
  int columns_;
  int rows_;
  std::vector<float> values_;
};

// Paints a splash onto cr (already clipped to the control's shape): the wave in `wave` (the
// pressed state layer's colour, straight RGBA, its alpha scaled by the look's wave opacity), the
// specks in white. `elapsed` turns the pattern that thins the specks.
void paintSparkleSplash(cairo_t* cr, const SparkleSplash::Look& look, const double wave[4],
                        const SparkleNoise& noise, async::Duration elapsed);

}  // namespace pellora::view
