#pragma once

namespace pellora::view {

// An easing curve: a cubic Bézier from (0, 0) to (1, 1) with the control points (x1, y1) and
// (x2, y2), the form CSS and the Material curves are given in. The x control values must lie in
// [0, 1] so that time maps to exactly one value; y may leave [0, 1] (an overshoot).
class Curve {
 public:
  constexpr Curve(double x1, double y1, double x2, double y2)
      : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

  // The curve's value at time t (clamped to [0, 1]); exactly 0 at 0 and 1 at 1.
  double transform(double t) const;

  friend constexpr bool operator==(const Curve&, const Curve&) = default;

 private:
  double x1_, y1_, x2_, y2_;
};

// An easing curve of two cubic Béziers in absolute coordinates, joined at `joint`: the first runs
// from (0, 0) with the control points a1 and b1 to the joint, the second from the joint with the
// control points a2 and b2 to (1, 1). Within each piece the x values must rise, as for Curve.
class TwoPieceCurve {
 public:
  struct Point {
    double x, y;
    friend constexpr bool operator==(const Point&, const Point&) = default;
  };

  constexpr TwoPieceCurve(Point a1, Point b1, Point joint, Point a2, Point b2)
      : a1_(a1), b1_(b1), joint_(joint), a2_(a2), b2_(b2) {}

  // The curve's value at time t (clamped to [0, 1]); exactly 0 at 0 and 1 at 1.
  double transform(double t) const;

  friend constexpr bool operator==(const TwoPieceCurve&, const TwoPieceCurve&) = default;

 private:
  Point a1_, b1_, joint_, a2_, b2_;
};

struct Curves {
  static constexpr Curve linear{0.0, 0.0, 1.0, 1.0};
  static constexpr Curve easeOutCubic{0.215, 0.61, 0.355, 1.0};
  static constexpr Curve easeInCubic{0.55, 0.055, 0.675, 0.19};
  // Rises to about 1.087 at about 63 % of the time before it settles at 1.
  static constexpr Curve easeOutBack{0.175, 0.885, 0.32, 1.275};
  static constexpr Curve easeInOut{0.42, 0.0, 0.58, 1.0};
  static constexpr Curve easeOut{0.0, 0.0, 0.58, 1.0};
  // Material's standard curve: quick start, long gentle landing.
  static constexpr Curve fastOutSlowIn{0.4, 0.0, 0.2, 1.0};
  // Material's emphasized curve: a slow start, a sharp rise, and a long landing; the page
  // transition moves along it.
  static constexpr TwoPieceCurve emphasized{
      {0.05, 0.0}, {0.133333, 0.06}, {0.166666, 0.4}, {0.208333, 0.82}, {0.25, 1.0}};
};

}  // namespace pellora::view
