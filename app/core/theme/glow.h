#pragma once

#include "core/theme/argb.h"

#include <cairo.h>

namespace pellora {

namespace detail {

// One glow disc of the backdrop: a circle of 520 by 520 filled with a radial gradient from the
// colour at the given opacity in its centre to fully transparent at its edge.
struct Glow {
  static constexpr double diameter = 520;

  Argb color;
  double opacity;

  // Paints the disc with the top-left corner of its box at (left, top) in user space.
  void paint(cairo_t* cr, double left, double top) const;
};

}  // namespace detail

}  // namespace pellora
