/*
 * Checks the easing curves in three ways: against the plain Bézier formula, against fixed
 * reference values, and by the shape of a whole run. The table of named curves feeds the first two
 * tests, which check the exact ends and 99 inner points of each entry. The later tests sample
 * chosen curves and hold no shared state, so they can run in any order.
 */
#include "view/curves.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellora::view {
namespace {

struct NamedCurve {
  const char* name;
  Curve curve;
  double x1, y1, x2, y2;  // its control points, to check it against the plain Bézier
};

// The last two entries are extreme shapes. In "steep start" time is s cubed, so s = 0.01 is time
// 0.000001 but already value 0.0297. In "flat middle" time has slope 0 at s = 0.5: going on to s =
// 0.51 adds only 0.000004 to the time but about 0.015 to the value.
const std::vector<NamedCurve> kCurves{
    {"linear", Curves::linear, 0.0, 0.0, 1.0, 1.0},
    {"easeOutCubic", Curves::easeOutCubic, 0.215, 0.61, 0.355, 1.0},
    {"easeInCubic", Curves::easeInCubic, 0.55, 0.055, 0.675, 0.19},
    {"easeOutBack", Curves::easeOutBack, 0.175, 0.885, 0.32, 1.275},
    {"easeInOut", Curves::easeInOut, 0.42, 0.0, 0.58, 1.0},
    {"easeOut", Curves::easeOut, 0.0, 0.0, 0.58, 1.0},
    {"fastOutSlowIn", Curves::fastOutSlowIn, 0.4, 0.0, 0.2, 1.0},
    {"steep start", Curve(0.0, 1.0, 0.0, 1.0), 0.0, 1.0, 0.0, 1.0},
    {"flat middle", Curve(1.0, 0.0, 0.0, 1.0), 1.0, 0.0, 0.0, 1.0},
};

// One coordinate of a cubic whose end points are 0 and 1, so the first end point's term drops out
// and the last has weight 1. With 0.42 and 0.58 at s = 0.5 it gives 0.1575 + 0.2175 + 0.125 = 0.5.
double bezier(double p1, double p2, double s) {
  return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
}

TEST(Curve, RunsFromZeroToOneAndClampsTime) {
  for (const auto& c : kCurves) {
    SCOPED_TRACE(c.name);
    // Compared exactly, not nearly: an animation must end on its target, even with easeOutBack,
    // which goes past 1 on the way.
    EXPECT_EQ(c.curve.transform(0.0), 0.0);
    EXPECT_EQ(c.curve.transform(1.0), 1.0);
    EXPECT_EQ(c.curve.transform(-0.5), 0.0);
    EXPECT_EQ(c.curve.transform(1.5), 1.0);
  }
}

// Every point of the Bézier: at time x(s) the curve has the value y(s).
TEST(Curve, LiesOnItsBezier) {
  for (const auto& c : kCurves) {
    SCOPED_TRACE(c.name);
    for (int i = 1; i < 100; ++i) {
      // s is the parameter of the Bézier, not the time. Computing the time from it spares the test
      // from solving x(s) = t, which is the curve's own job.
      const double s = i / 100.0;
      const double x = bezier(c.x1, c.x2, s);
      EXPECT_NEAR(c.curve.transform(x), bezier(c.y1, c.y2, s), 1e-6) << "s = " << s;
    }
  }
}

TEST(Curves, HaveTheirKnownValues) {
  struct Case {
    const char* name;
    Curve curve;
    double t;
    double expected;
  };
  // Reference values from an independent bisection of the published control points.
  const std::vector<Case> cases{
      {"easeOutCubic", Curves::easeOutCubic, 0.1, 0.275687},
      {"easeOutCubic", Curves::easeOutCubic, 0.5, 0.875094},
      {"easeOutCubic", Curves::easeOutCubic, 0.9, 0.996627},
      {"easeInCubic", Curves::easeInCubic, 0.25, 0.038683},
      {"easeInCubic", Curves::easeInCubic, 0.5, 0.145268},
      {"easeInCubic", Curves::easeInCubic, 0.9, 0.758316},
      {"easeOutBack", Curves::easeOutBack, 0.25, 0.846681},
      {"easeOutBack", Curves::easeOutBack, 0.5, 1.067553},
      {"easeOutBack", Curves::easeOutBack, 0.9, 1.036928},
      {"fastOutSlowIn", Curves::fastOutSlowIn, 0.25, 0.236587},
      {"easeOut", Curves::easeOut, 0.25, 0.378138},
      {"easeOut", Curves::easeOut, 0.5, 0.684643},
      {"fastOutSlowIn", Curves::fastOutSlowIn, 0.5, 0.775561},
      {"linear", Curves::linear, 0.3, 0.3},
  };
  for (const auto& c : cases) {
    // The references have six decimals, so the tolerance leaves room for their rounding.
    EXPECT_NEAR(c.curve.transform(c.t), c.expected, 1e-5) << c.name << " at " << c.t;
  }
}

TEST(Curves, EaseOutBackOvershootsOnceThenSettles) {
  double peak = 0.0;
  double peakAt = 0.0;
  for (int i = 0; i <= 1000; ++i) {
    const double value = Curves::easeOutBack.transform(i / 1000.0);
    // A strict comparison keeps the earliest time if several samples share the peak.
    if (value > peak) {
      peak = value;
      peakAt = i / 1000.0;
    }
  }
  EXPECT_NEAR(peak, 1.087, 0.001);
  EXPECT_NEAR(peakAt, 0.63, 0.01);
}

// Reference values from an independent bisection of the two published pieces.
TEST(Curves, EmphasizedFollowsBothPieces) {
  const struct {
    double t;
    double expected;
  } cases[] = {
      {0.0, 0.0},       {0.05, 0.020608}, {0.1, 0.093480},  {0.166666, 0.4},
      {0.25, 0.772831}, {0.5, 0.950612},  {0.75, 0.991400}, {0.9, 0.998829},
      {1.0, 1.0},       {-1.0, 0.0},      {2.0, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Curves::emphasized.transform(c.t), c.expected, 1e-5) << "at " << c.t;
  }
  // Rising throughout, without a step at the joint.
  double last = 0.0;
  for (int i = 1; i <= 1000; ++i) {
    // A step of 0.001 at slope 10 rises by 0.010, so the limit of 0.011 below passes the steepest
    // part but catches a larger jump.
    const double value = Curves::emphasized.transform(i / 1000.0);
    EXPECT_GE(value, last) << "at " << i / 1000.0;
    EXPECT_LE(value - last, 0.011) << "at " << i / 1000.0;  // steepest, 10, at the joint
    last = value;
  }
}

}  // namespace
}  // namespace pellora::view
