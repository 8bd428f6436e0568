#include "core/icons/svg_path.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace pellora::icons {
namespace {

// A context on a fresh surface whose path keeps about 1e-6 of precision (cairo stores paths in
// fixed point, 1/256 of a device pixel).
class PathContext {
 public:
  PathContext()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_)) {
    cairo_scale(cr_, 4096, 4096);
  }
  PathContext(const PathContext&) = delete;
  PathContext& operator=(const PathContext&) = delete;
  ~PathContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* get() const { return cr_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

std::string numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string result = text;
  result.erase(result.find_last_not_of('0') + 1);
  if (result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result;
}

// The path of cr as text, coordinates rounded to 0.001: "M 0 0 L 1 2 C ... Z".
std::string pathText(cairo_t* cr) {
  cairo_path_t* path = cairo_copy_path(cr);
  std::string text;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* data = &path->data[i];
    static constexpr const char* names[] = {"M", "L", "C", "Z"};
    if (!text.empty()) text += ' ';
    text += names[data->header.type];
    for (int point = 1; point < data->header.length; ++point) {
      text += ' ' + numberText(data[point].point.x) + ' ' + numberText(data[point].point.y);
    }
  }
  cairo_path_destroy(path);
  return text;
}

struct PathCase {
  std::string_view data;
  bool wellFormed;
  // What is appended; for malformed data, what came before the error. Cairo adds a moveto to
  // the start after each close.
  std::string_view path;
};

TEST(SvgPathTest, AppendsWhatThePathDataSays) {
  // Cairo merges a line that carries on in the same direction into the one before, so the
  // lines here turn.
  const PathCase cases[] = {
      {"", true, ""},
      {" \n\t ", true, ""},
      // Implicit repetition: a moveto's extra pairs are linetos, relative ones after "m".
      {"M1 2 3 4 5 7", true, "M 1 2 L 3 4 L 5 7"},
      {"m1 2 3 4 -1 -1", true, "M 1 2 L 4 6 L 3 5"},
      {"M1 1 L2 2 3 1", true, "M 1 1 L 2 2 L 3 1"},
      {"M1 1 l2 0 0 2 L0 0", true, "M 1 1 L 3 1 L 3 3 L 0 0"},
      {"M0 0 H5 V5 h-2 v-1 H1", true, "M 0 0 L 5 0 L 5 5 L 3 5 L 3 4 L 1 4"},
      {"M0 0 h2 -1 v3 -1 H4 3 V6 5", true, "M 0 0 L 2 0 L 1 0 L 1 3 L 1 2 L 4 2 L 3 2 L 3 6 L 3 5"},
      // After a close, the current point is the subpath's start.
      {"M1 1 l2 0 0 2 z l1 1", true, "M 1 1 L 3 1 L 3 3 Z M 1 1 L 2 2"},
      {"m1 1 h1 z m1 1 h1", true, "M 1 1 L 2 1 Z M 2 2 L 3 2"},
      {"M1 1 h1 Z M5 5 h1z", true, "M 1 1 L 2 1 Z M 5 5 L 6 5 Z M 5 5"},
      // Separators: blanks, commas, none.
      {"M1,2L3,4", true, "M 1 2 L 3 4"},
      {"  M 1 , 2 ,3 4\r\n", true, "M 1 2 L 3 4"},
      {"M1.41-1.41", true, "M 1.41 -1.41"},
      {"M.5.5", true, "M 0.5 0.5"},
      {"M-1-2+3+4", true, "M -1 -2 L 3 4"},
      {"M1.5.5.5.5", true, "M 1.5 0.5 L 0.5 0.5"},
      {"M1e-3 2E+1 3e1-4.", true, "M 0.001 20 L 30 -4"},
      {"M1e-400 0", true, "M 0 0"},
      // Curves, and S reflecting the previous curve's second control point.
      {"M0 0 C1 2 3 4 5 6 S9 10 11 12", true, "M 0 0 C 1 2 3 4 5 6 C 7 8 9 10 11 12"},
      {"M0 0 c1 2 3 4 5 6 s4 4 6 6", true, "M 0 0 C 1 2 3 4 5 6 C 7 8 9 10 11 12"},
      {"M0 0 S1 1 2 2 S3 3 4 4", true, "M 0 0 C 0 0 1 1 2 2 C 3 3 3 3 4 4"},
      {"M0 0 C1 1 2 2 3 3 S4 5 6 6 7 7 8 8", true,
       "M 0 0 C 1 1 2 2 3 3 C 4 4 4 5 6 6 C 8 7 7 7 8 8"},
      {"M0 0 L5 5 S8 8 10 10", true, "M 0 0 L 5 5 C 5 5 8 8 10 10"},
      {"M0 0 C1 1 2 2 3 3 M5 5 S8 8 10 10", true, "M 0 0 C 1 1 2 2 3 3 M 5 5 C 5 5 8 8 10 10"},
      {"M0 0 C1 1 2 2 3 3 Z S8 8 10 10", true, "M 0 0 C 1 1 2 2 3 3 Z M 0 0 C 0 0 8 8 10 10"},
      {"M0 0 C1 1 2 2 3 3 A1 1 0 0 0 3 3 S8 8 10 10", true, "M 0 0 C 1 1 2 2 3 3 C 3 3 8 8 10 10"},
      // Arcs that are no curve: zero radii draw a line, coinciding ends draw nothing.
      {"M0 0 A0 1 0 0 1 2 0", true, "M 0 0 L 2 0"},
      {"M0 0 a1 0 0 1 1 2 1", true, "M 0 0 L 2 1"},
      {"M1 1 A1 1 0 0 1 1 1 L2 2", true, "M 1 1 L 2 2"},

      // Malformed: drawn up to the segment holding the error.
      {"M", false, ""},
      {"M 1", false, ""},
      {"X 1 2", false, ""},
      {"L 1 2", false, ""},
      {"1 2", false, ""},
      {",M1 2", false, ""},
      {"M,1 2", false, ""},
      {"M1,,2", false, ""},
      {"M1 2 L3", false, "M 1 2"},
      {"M1 2 L3 4 5", false, "M 1 2 L 3 4"},
      {"M1 2 L3 4,", false, "M 1 2 L 3 4"},
      {"M1 2,L3 4", false, "M 1 2"},
      {"M1 2 X3 4", false, "M 1 2"},
      {"M1 2 Q3 4 5 6", false, "M 1 2"},
      {"M1 2 h1 z 3", false, "M 1 2 L 2 2 Z M 1 2"},
      {"M1 2 L3 4e", false, "M 1 2 L 3 4"},
      {"M1 2 L1e999 0", false, "M 1 2"},
      {"M0 0 C1 2 3 4 5", false, "M 0 0"},
      {"M0 0 S1 2", false, "M 0 0"},
      {"M0 0 H", false, "M 0 0"},
      {"M0 0 A1 1 0 2 1 2 0", false, "M 0 0"},
      {"M0 0 A1 1 0 0 1 2", false, "M 0 0"},
      {std::string_view("M1 2\0L3 4", 9), false, "M 1 2"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.data);
    PathContext cr;
    SvgPathError error;
    EXPECT_EQ(appendSvgPath(cr.get(), c.data, &error), c.wellFormed) << error.reason;
    EXPECT_EQ(pathText(cr.get()), c.path);
    EXPECT_EQ(error.reason.empty(), c.wellFormed);
    EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
  }
}

TEST(SvgPathTest, ReportsWhereTheErrorIs) {
  PathContext cr;
  SvgPathError error;
  EXPECT_FALSE(appendSvgPath(cr.get(), "M1 2 L3 4 5 6 7", &error));
  EXPECT_EQ(error.offset, 14u) << "the repeated segment, not the command letter";
  EXPECT_FALSE(appendSvgPath(cr.get(), "M1 2 Q3 4", &error));
  EXPECT_EQ(error.offset, 5u);
  // Numbers within a double's range whose sum is not: refused rather than passed on to cairo.
  EXPECT_FALSE(appendSvgPath(cr.get(), "M1 0 h1e308 h1e308", &error));
  EXPECT_EQ(error.offset, 12u);
  EXPECT_EQ(error.reason, "coordinate out of range");
  EXPECT_FALSE(appendSvgPath(cr.get(), "M1", nullptr)) << "the error is optional";
}

// An arc and the ellipse it must lie on (axis-aligned after the arc's rotation).
struct ArcCase {
  std::string_view data;
  double centreX, centreY, radiusX, radiusY;
  // The box the arc reaches: shows which side it passes and how far round it goes.
  double left, top, right, bottom;
  double endX, endY;
};

TEST(SvgPathTest, ArcsFollowTheirEllipse) {
  const ArcCase cases[] = {
      // A half circle from (0,0) to (2,0): sweep 1 turns the positive-angle way, through (1,-1).
      {"M0 0 A1 1 0 0 1 2 0", 1, 0, 1, 1, 0, -1, 2, 0, 2, 0},
      {"M0 0 A1 1 0 0 0 2 0", 1, 0, 1, 1, 0, 0, 2, 1, 2, 0},
      {"M0 0 a1 1 0 0 0 2 0", 1, 0, 1, 1, 0, 0, 2, 1, 2, 0},
      // The flags need no separator, and the end point may follow the sweep flag directly.
      {"M0 0a1 1 0 012 0", 1, 0, 1, 1, 0, -1, 2, 0, 2, 0},
      {"M0 0a1,1,0,0,1,2,0", 1, 0, 1, 1, 0, -1, 2, 0, 2, 0},
      // Radii too small to reach: scaled up to the half circle.
      {"M0 0 A0.5 0.5 0 0 1 2 0", 1, 0, 1, 1, 0, -1, 2, 0, 2, 0},
      {"M0 0 A-1 -1 0 0 1 2 0", 1, 0, 1, 1, 0, -1, 2, 0, 2, 0},
      {"M0 0 A1 2 0 0 1 4 0", 2, 0, 2, 4, 0, -4, 4, 0, 4, 0},
      // From (0,0) to (1,1) with r=1: the small quarter about (0,1) or the large three quarters
      // about (1,0).
      {"M0 0 A1 1 0 0 1 1 1", 0, 1, 1, 1, 0, 0, 1, 1, 1, 1},
      {"M0 0 A1 1 0 1 1 1 1", 1, 0, 1, 1, 0, -1, 2, 1, 1, 1},
      {"M0 0 A1 1 0 1 0 1 1", 0, 1, 1, 1, -1, 0, 1, 2, 1, 1},
      {"M0 0 A1 1 0 0 0 1 1", 1, 0, 1, 1, 0, 0, 1, 1, 1, 1},
      // An ellipse turned a quarter: its x radius lies along y.
      {"M0 0 A2 1 90 0 1 0 4", 0, 2, 1, 2, 0, 0, 1, 4, 0, 4},
      {"M0 0 A2 1 450 0 1 0 4", 0, 2, 1, 2, 0, 0, 1, 4, 0, 4},
      {"M0 0 A2 1 -90 0 0 0 4", 0, 2, 1, 2, -1, 0, 0, 4, 0, 4},
      // Relative arcs after a moveto elsewhere, and one repeated.
      {"M10 10 a1 1 0 0 1 2 0", 11, 10, 1, 1, 10, 9, 12, 10, 12, 10},
      {"M0 0 A1 1 0 0 1 1 -1 1 1 0 0 1 2 0", 1, 0, 1, 1, 0, -1, 2, 0, 2, 0},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.data);
    PathContext cr;
    ASSERT_TRUE(appendSvgPath(cr.get(), c.data));
    double x = 0, y = 0;
    cairo_get_current_point(cr.get(), &x, &y);
    EXPECT_NEAR(x, c.endX, 1e-5);
    EXPECT_NEAR(y, c.endY, 1e-5);
    double left = 0, top = 0, right = 0, bottom = 0;
    cairo_path_extents(cr.get(), &left, &top, &right, &bottom);
    EXPECT_NEAR(left, c.left, 1e-3);
    EXPECT_NEAR(top, c.top, 1e-3);
    EXPECT_NEAR(right, c.right, 1e-3);
    EXPECT_NEAR(bottom, c.bottom, 1e-3);
    // Every point of the flattened arc lies on the ellipse (within the Bézier's 0.03 %).
    cairo_path_t* flat = cairo_copy_path_flat(cr.get());
    int points = 0;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
      if (flat->data[i].header.type == CAIRO_PATH_CLOSE_PATH) continue;
      const auto& p = flat->data[i + 1].point;
      const double u = (p.x - c.centreX) / c.radiusX;
      const double v = (p.y - c.centreY) / c.radiusY;
      EXPECT_NEAR(std::hypot(u, v), 1.0, 1e-3) << "at " << p.x << ", " << p.y;
      ++points;
    }
    EXPECT_GT(points, 8);
    cairo_path_destroy(flat);
  }
}

}  // namespace
}  // namespace pellora::icons
