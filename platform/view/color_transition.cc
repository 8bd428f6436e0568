/*
 * Blends two packed colours by interpolating each 8-bit channel, alpha included, separately.
 */
#include "view/color_transition.h"

#include <algorithm>
#include <cmath>

namespace pellora::view {

Argb mixArgb(Argb from, Argb to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  Argb mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = static_cast<double>((from >> shift) & 0xFF);
    const double b = static_cast<double>((to >> shift) & 0xFF);
    // Stays within 0 to 255, so no channel spills into the next; 0 to 255 at 0.5 gives 128.
    mixed |= static_cast<Argb>(std::lround(a + (b - a) * t)) << shift;
  }
  return mixed;
}

}  // namespace pellora::view
