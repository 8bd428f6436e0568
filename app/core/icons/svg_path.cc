#include "core/icons/svg_path.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <system_error>

namespace pellora::icons {
namespace {

struct Point {
  double x = 0;
  double y = 0;
};

bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool startsNumber(char c) {
  return isDigit(c) || c == '.' || c == '+' || c == '-';
}
bool isFinite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// The arc from `from` to `to` as at most four cubic Béziers (none when the ends coincide, a line
// when a radius is zero), with the endpoint-to-centre conversion of the SVG implementation notes.
// Each piece spans at most a quarter turn, where a cubic stays within 0.03 % of the ellipse.
// False when the numbers are too large to give finite points.
bool appendArc(cairo_t* cr, Point from, double rx, double ry, double rotationDegrees, bool largeArc,
               bool sweep, Point to) {
  if (from.x == to.x && from.y == to.y) return true;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    cairo_line_to(cr, to.x, to.y);
    return true;
  }
  const double phi = std::fmod(rotationDegrees, 360.0) * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  // The start relative to the chord's midpoint, in the ellipse's axes.
  const double dx = (from.x - to.x) / 2;
  const double dy = (from.y - to.y) / 2;
  const double x1 = cosPhi * dx + sinPhi * dy;
  const double y1 = -sinPhi * dx + cosPhi * dy;
  // Radii too small to join the ends grow, keeping their ratio, until they just do.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx;
  const double ry2 = ry * ry;
  const double numerator = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
  const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
  // Rounding makes the numerator a hair negative when the radii were just grown.
  double factor = std::sqrt(std::max(0.0, numerator / denominator));
  if (largeArc == sweep) factor = -factor;
  const double cx1 = factor * rx * y1 / ry;
  const double cy1 = -factor * ry * x1 / rx;
  const Point centre{cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2,
                     sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2};
  const double ux = (x1 - cx1) / rx;
  const double uy = (y1 - cy1) / ry;
  const double vx = (-x1 - cx1) / rx;
  const double vy = (-y1 - cy1) / ry;
  const double start = std::atan2(uy, ux);
  double extent = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (!sweep && extent > 0) extent -= 2 * std::numbers::pi;
  if (sweep && extent < 0) extent += 2 * std::numbers::pi;
  if (!std::isfinite(extent) || !isFinite(centre)) return false;

  const int pieces = std::clamp(
      static_cast<int>(std::ceil(std::fabs(extent) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
  const double step = extent / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  // A point of the unit circle mapped onto the ellipse.
  const auto onEllipse = [&](double x, double y) {
    return Point{centre.x + rx * cosPhi * x - ry * sinPhi * y,
                 centre.y + rx * sinPhi * x + ry * cosPhi * y};
  };
  std::array<Point, 12> points;
  for (int i = 0; i < pieces; ++i) {
    const double a = start + i * step;
    const double b = a + step;
    points[3 * i] = onEllipse(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a));
    points[3 * i + 1] = onEllipse(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b));
    points[3 * i + 2] = onEllipse(std::cos(b), std::sin(b));
  }
  // Exactly at the end the data names: relative commands after it start there.
  points[3 * pieces - 1] = to;
  if (!std::all_of(points.begin(), points.begin() + 3 * pieces, isFinite)) return false;
  for (int i = 0; i < pieces; ++i) {
    cairo_curve_to(cr, points[3 * i].x, points[3 * i].y, points[3 * i + 1].x, points[3 * i + 1].y,
                   points[3 * i + 2].x, points[3 * i + 2].y);
  }
  return true;
}

class PathParser {
 public:
  PathParser(cairo_t* cr, std::string_view data) : cr_(cr), data_(data) {}

  bool parse(SvgPathError* error) {
    skipWhitespace();
    bool first = true;
    while (pos_ < data_.size()) {
      const std::size_t commandAt = pos_;
      const char command = data_[pos_];
      if (first && command != 'M' && command != 'm') {
        return fail(error, commandAt, "path data must start with a moveto (M or m)");
      }
      first = false;
      ++pos_;
      if (command == 'Z' || command == 'z') {
        cairo_close_path(cr_);
        current_ = subpathStart_;
        lastControl_.reset();
        skipWhitespace();
        continue;
      }
      if (!isCommand(command)) return fail(error, commandAt, "unknown command");
      skipWhitespace();
      std::size_t segmentAt = commandAt;
      char segmentCommand = command;
      // The command repeats while numbers follow; a moveto's extra pairs are linetos.
      while (true) {
        if (!segment(segmentCommand)) return fail(error, segmentAt, reason_);
        if (segmentCommand == 'M') segmentCommand = 'L';
        if (segmentCommand == 'm') segmentCommand = 'l';
        segmentAt = pos_;
        if (pos_ < data_.size() && startsNumber(data_[pos_])) continue;
        if (afterComma_) return fail(error, segmentAt, "comma before a command");
        break;
      }
    }
    return true;
  }

 private:
  static bool isCommand(char c) {
    switch (c) {
      case 'M':
      case 'm':
      case 'L':
      case 'l':
      case 'H':
      case 'h':
      case 'V':
      case 'v':
      case 'C':
      case 'c':
      case 'S':
      case 's':
      case 'A':
      case 'a':
        return true;
      default:
        return false;
    }
  }

  // Reads one segment of the command and appends it; false (with reason_) when malformed.
  bool segment(char command) {
    const bool relative = command >= 'a';
    const Point origin = relative ? current_ : Point{};
    const auto point = [&](Point& p) {
      if (!number(p.x) || !number(p.y)) return false;
      p.x += origin.x;
      p.y += origin.y;
      return true;
    };
    switch (command) {
      case 'M':
      case 'm': {
        Point p;
        if (!point(p) || !finite(p)) return false;
        cairo_move_to(cr_, p.x, p.y);
        current_ = subpathStart_ = p;
        lastControl_.reset();
        return true;
      }
      case 'L':
      case 'l':
      case 'H':
      case 'h':
      case 'V':
      case 'v': {
        Point p = current_;
        const char upper = static_cast<char>(command & ~0x20);
        if (upper == 'L' && !point(p)) return false;
        if (upper == 'H' && !number(p.x)) return false;
        if (upper == 'V' && !number(p.y)) return false;
        if (upper == 'H' && relative) p.x += current_.x;
        if (upper == 'V' && relative) p.y += current_.y;
        if (!finite(p)) return false;
        cairo_line_to(cr_, p.x, p.y);
        current_ = p;
        lastControl_.reset();
        return true;
      }
      case 'C':
      case 'c':
      case 'S':
      case 's': {
        Point first;
        const bool smooth = command == 'S' || command == 's';
        if (smooth) {
          // The reflection of the previous curve's second control point; without a previous
          // curve, the current point.
          first = lastControl_
                      ? Point{2 * current_.x - lastControl_->x, 2 * current_.y - lastControl_->y}
                      : current_;
        } else if (!point(first)) {
          return false;
        }
        Point second, end;
        if (!point(second) || !point(end)) return false;
        if (!finite(first) || !finite(second) || !finite(end)) return false;
        cairo_curve_to(cr_, first.x, first.y, second.x, second.y, end.x, end.y);
        current_ = end;
        lastControl_ = second;
        return true;
      }
      case 'A':
      case 'a': {
        double rx = 0, ry = 0, rotation = 0;
        bool largeArc = false, sweep = false;
        Point end;
        if (!number(rx) || !number(ry) || !number(rotation) || !flag(largeArc) || !flag(sweep) ||
            !point(end)) {
          return false;
        }
        if (!finite(end) || !std::isfinite(rotation)) return false;
        if (!appendArc(cr_, current_, rx, ry, rotation, largeArc, sweep, end)) {
          reason_ = "arc too large";
          return false;
        }
        current_ = end;
        lastControl_.reset();
        return true;
      }
      default:
        reason_ = "unknown command";
        return false;
    }
  }

  bool finite(Point p) {
    if (isFinite(p)) return true;
    reason_ = "coordinate out of range";
    return false;
  }

  // number: sign? (digits ("." digits?)? | "." digits) exponent?, then an optional comma.
  bool number(double& value) {
    std::size_t p = pos_;
    bool negative = false;
    if (p < data_.size() && (data_[p] == '+' || data_[p] == '-')) negative = data_[p++] == '-';
    const std::size_t mantissa = p;
    const std::size_t integerDigits = digits(p);
    std::size_t fractionDigits = 0;
    if (p < data_.size() && data_[p] == '.') {
      ++p;
      fractionDigits = digits(p);
    }
    if (integerDigits == 0 && fractionDigits == 0) {
      reason_ = "expected a number";
      return false;
    }
    bool negativeExponent = false;
    // An "e" without digits is not an exponent: it ends the number (and then fails as a command).
    if (p < data_.size() && (data_[p] == 'e' || data_[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < data_.size() && (data_[q] == '+' || data_[q] == '-'))
        negativeExponent = data_[q++] == '-';
      if (q < data_.size() && isDigit(data_[q])) {
        p = q;
        digits(p);
      } else {
        negativeExponent = false;
      }
    }
    const auto [end, status] = std::from_chars(data_.data() + mantissa, data_.data() + p, value);
    if (status == std::errc::result_out_of_range && negativeExponent) {
      value = 0;  // Too small for a double: as good as zero.
    } else if (status != std::errc() || end != data_.data() + p) {
      reason_ = "number out of range";
      return false;
    }
    if (negative) value = -value;
    pos_ = p;
    commaWhitespace();
    return true;
  }

  // An arc's flag: a single 0 or 1, which needs no separator after it ("a1 1 0 011 1").
  bool flag(bool& value) {
    if (pos_ >= data_.size() || (data_[pos_] != '0' && data_[pos_] != '1')) {
      reason_ = "expected a flag (0 or 1)";
      return false;
    }
    value = data_[pos_++] == '1';
    commaWhitespace();
    return true;
  }

  std::size_t digits(std::size_t& p) const {
    const std::size_t start = p;
    while (p < data_.size() && isDigit(data_[p])) ++p;
    return p - start;
  }

  void skipWhitespace() {
    while (pos_ < data_.size() && isWhitespace(data_[pos_])) ++pos_;
  }

  // Blanks and at most one comma; a comma must be followed by a number.
  void commaWhitespace() {
    skipWhitespace();
    afterComma_ = pos_ < data_.size() && data_[pos_] == ',';
    if (afterComma_) {
      ++pos_;
      skipWhitespace();
    }
  }

  static bool fail(SvgPathError* error, std::size_t offset, std::string reason) {
    if (error) *error = {offset, std::move(reason)};
    return false;
  }

  cairo_t* cr_;
  std::string_view data_;
  std::size_t pos_ = 0;
  bool afterComma_ = false;
  std::string reason_;
  Point current_;
  Point subpathStart_;
  // The second control point of the previous segment when it was a curve (for S).
  std::optional<Point> lastControl_;
};

}  // namespace

bool appendSvgPath(cairo_t* cr, std::string_view data, SvgPathError* error) {
  return PathParser(cr, data).parse(error);
}

}  // namespace pellora::icons
