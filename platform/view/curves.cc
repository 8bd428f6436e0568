#include "view/curves.h"

#include <algorithm>
#include <cmath>

namespace pellora::view {
namespace {

// One coordinate of the Bézier at parameter s, with end points 0 and 1.
double bezier(double p1, double p2, double s) {
  const double u = 1.0 - s;
  return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

double bezierSlope(double p1, double p2, double s) {
  const double u = 1.0 - s;
  return 3.0 * u * u * p1 + 6.0 * u * s * (p2 - p1) + 3.0 * s * s * (1.0 - p2);
}

}  // namespace

double Curve::transform(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0.0 || t == 1.0) return t;
  if (x1_ == y1_ && x2_ == y2_) return t;  // the straight line

  // Find s with x(s) = t: Newton's method converges in a few steps on these gentle curves; where
  // the slope is too flat for it, bisection (x is monotonic for x controls in [0, 1]) finishes.
  constexpr double kEpsilon = 1e-12;
  double s = t;
  for (int i = 0; i < 8; ++i) {
    const double error = bezier(x1_, x2_, s) - t;
    if (std::abs(error) < kEpsilon) return bezier(y1_, y2_, s);
    const double slope = bezierSlope(x1_, x2_, s);
    if (std::abs(slope) < 1e-6) break;
    s -= error / slope;
    if (s < 0.0 || s > 1.0) break;
  }
  double low = 0.0;
  double high = 1.0;
  while (high - low > kEpsilon) {
    s = (low + high) / 2.0;
    (bezier(x1_, x2_, s) < t ? low : high) = s;
  }
  s = (low + high) / 2.0;
  return bezier(y1_, y2_, s);
}

}  // namespace pellora::view
