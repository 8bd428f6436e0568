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

// One coordinate of the Bézier from p0 to p3 at parameter s.
double bezier(double p0, double p1, double p2, double p3, double s) {
  const double u = 1.0 - s;
  return u * u * u * p0 + 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s * p3;
}

// The value at time t of the piece from p0 to p3 (whose x rises): x(s) = t by bisection, which
// is exact enough in fifty halvings and cheap at a few calls a frame.
double pieceAt(TwoPieceCurve::Point p0, TwoPieceCurve::Point p1, TwoPieceCurve::Point p2,
               TwoPieceCurve::Point p3, double t) {
  double low = 0.0;
  double high = 1.0;
  for (int i = 0; i < 50; ++i) {
    const double s = (low + high) / 2.0;
    (bezier(p0.x, p1.x, p2.x, p3.x, s) < t ? low : high) = s;
  }
  return bezier(p0.y, p1.y, p2.y, p3.y, (low + high) / 2.0);
}

}  // namespace

double TwoPieceCurve::transform(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0.0 || t == 1.0) return t;
  if (t < joint_.x) return pieceAt({0.0, 0.0}, a1_, b1_, joint_, t);
  return pieceAt(joint_, a2_, b2_, {1.0, 1.0}, t);
}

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
