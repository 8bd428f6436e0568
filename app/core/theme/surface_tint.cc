/*
 * Computes the colour of a raised surface by turning its elevation into a tint share and blending
 * by that share.
 */
#include "core/theme/surface_tint.h"

#include "core/theme/theme.h"

#include <algorithm>
#include <iterator>

namespace pellora {
namespace {

struct Step {
  double elevation;
  double opacity;
};

// Elevations must rise strictly: the search takes the first step not below the value, and equal
// neighbours would divide by zero.
constexpr Step kSteps[] = {{0, 0.0}, {1, 0.05}, {3, 0.08}, {6, 0.11}, {8, 0.12}, {12, 0.14}};

double tintOpacity(double elevation) {
  if (elevation <= kSteps[0].elevation) return kSteps[0].opacity;
  for (std::size_t i = 1; i < std::size(kSteps); ++i) {
    if (elevation <= kSteps[i].elevation) {
      const Step& low = kSteps[i - 1];
      const Step& high = kSteps[i];
      // Elevation 2 lies between 1 and 3, so t is 0.5 and the opacity 0.065.
      const double t = (elevation - low.elevation) / (high.elevation - low.elevation);
      return low.opacity + (high.opacity - low.opacity) * t;
    }
  }
  return std::end(kSteps)[-1].opacity;
}

}  // namespace

Argb tintedSurface(const Theme& theme, Argb surface, Argb tint, double elevation) {
  if (!theme.useMaterial3 || alphaOf(tint) == 0) return surface;
  const double share = tintOpacity(elevation) * alphaOf(tint) / 255.0;
  // The tint's alpha is already in the share, so it is blended as opaque.
  const Argb blended = lerpArgb(surface, tint | 0xFF000000u, share);
  return argbFromChannels(alphaOf(surface), redOf(blended), greenOf(blended), blueOf(blended));
}

}  // namespace pellora
