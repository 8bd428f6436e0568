/*
 * Paints a disc whose colour fades out from the centre, and draws nothing when it would be
 * invisible.
 */
#include "core/theme/glow.h"

#include <numbers>

namespace pellora {

void detail::Glow::paint(cairo_t* cr, double left, double top) const {
  if (opacity <= 0 || alphaOf(color) == 0) return;
  const double radius = diameter / 2;
  const double cx = left + radius;
  const double cy = top + radius;
  const double r = redOf(color) / 255.0;
  const double g = greenOf(color) / 255.0;
  const double b = blueOf(color) / 255.0;

  cairo_pattern_t* gradient = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  // The colour's own alpha and the opacity multiply: alpha 0xFF at 0.22 gives 0.22.
  cairo_pattern_add_color_stop_rgba(gradient, 0, r, g, b, alphaOf(color) / 255.0 * opacity);
  // Keeping the same red, green and blue at the edge means that only the transparency changes
  // along the radius.
  cairo_pattern_add_color_stop_rgba(gradient, 1, r, g, b, 0);
  cairo_save(cr);
  cairo_set_source(cr, gradient);
  cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(gradient);
}

}  // namespace pellora
