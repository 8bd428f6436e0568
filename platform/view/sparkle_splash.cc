#include "view/sparkle_splash.h"

#include "view/curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace pellora::view {
namespace {

// Rises linearly to 1 at fadeInShare, stays until holdShare, falls linearly to 0 at `end`.
double riseHoldFall(double t, double end) {
  if (t <= 0 || t >= end) return 0;
  if (t < SparkleSplash::fadeInShare) return t / SparkleSplash::fadeInShare;
  if (t <= SparkleSplash::holdShare) return 1;
  return (end - t) / (end - SparkleSplash::holdShare);
}

// A well-mixed 32-bit hash of a cell (the finaliser of MurmurHash3), as a value in [0, 1).
float cellNoise(int column, int row) {
  auto h = static_cast<std::uint32_t>(column) * 0x9E3779B1u ^
           static_cast<std::uint32_t>(row) * 0x85EBCA77u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) / static_cast<float>(1u << 24);
}

// A smooth pattern of blobs some 20 pixels across, in [0, 1]: three octaves of crossed waves.
double turbulence(double x, double y) {
  double sum = 0;
  double scale = 1.0 / 22.0;
  double amplitude = 1;
  for (int octave = 0; octave < 3; ++octave) {
    sum += amplitude * std::sin(x * scale * 1.7 + std::cos(y * scale * 1.3 + octave)) *
           std::cos(y * scale - octave * 0.7);
    scale *= 2.1;
    amplitude *= 0.5;
  }
  return std::clamp(0.5 + 0.5 * sum / 1.75, 0.0, 1.0);
}

// The speck pattern turns this far each second about the splash's centre: slowly, against the
// quick growth of the wave.
constexpr double kTurnRadiansPerSecond = 0.9;
// The noise's phase runs through one whole cycle while the radius grows by this much, so the
// specks twinkle as the ring passes.
constexpr double kTwinklePixels = 24;
// Share of the ring's cells lit where the turbulence is lowest and highest.
constexpr double kSparsest = 0.06;
constexpr double kDensest = 0.40;
// Alpha steps of the specks: one fill per step rather than one per speck.
constexpr int kAlphaSteps = 4;

}  // namespace

double SparkleSplash::finalRadius(double width, double height) {
  return radiusInHalfDiagonals * std::hypot(width, height) / 2.0;
}

SparkleSplash::Look SparkleSplash::lookAt(double width, double height, double x, double y,
                                          async::Duration elapsed) {
  const double t = static_cast<double>(elapsed.count()) /
                   static_cast<double>(std::chrono::microseconds(duration).count());
  const double finalR = finalRadius(width, height);
  Look look;
  look.radius = finalR * Curves::fastOutSlowIn.transform(std::clamp(t / growShare, 0.0, 1.0));
  // The centre arrives at the control's centre as the radius reaches half its final value.
  const double drift = finalR > 0 ? std::min(1.0, look.radius / (finalR / 2.0)) : 1.0;
  look.centerX = x + (width / 2.0 - x) * drift;
  look.centerY = y + (height / 2.0 - y) * drift;
  look.waveOpacity = riseHoldFall(t, 1.0);
  look.sparkleOpacity = riseHoldFall(t, sparkleEndShare);
  look.ringHalfWidth = ringShare * finalR;
  return look;
}

SparkleNoise::SparkleNoise(int width, int height)
    : width_(width),
      height_(height),
      columns_(std::max(1, (width + cellSize - 1) / cellSize)),
      rows_(std::max(1, (height + cellSize - 1) / cellSize)) {
  values_.resize(static_cast<std::size_t>(columns_) * rows_);
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      values_[static_cast<std::size_t>(row) * columns_ + column] = cellNoise(column, row);
    }
  }
}

void paintSparkleSplash(cairo_t* cr, const SparkleSplash::Look& look, const double wave[4],
                        const SparkleNoise& noise, async::Duration elapsed) {
  if (look.radius <= 0) return;

  // The wave: full inside, fading to nothing over the ring's inner half at its edge.
  const double waveAlpha = wave[3] * look.waveOpacity;
  if (waveAlpha > 0) {
    cairo_pattern_t* fill = cairo_pattern_create_radial(look.centerX, look.centerY, 0, look.centerX,
                                                        look.centerY, look.radius);
    const double solid = std::max(0.0, 1.0 - std::max(1.0, look.ringHalfWidth) / look.radius);
    cairo_pattern_add_color_stop_rgba(fill, 0, wave[0], wave[1], wave[2], waveAlpha);
    cairo_pattern_add_color_stop_rgba(fill, solid, wave[0], wave[1], wave[2], waveAlpha);
    cairo_pattern_add_color_stop_rgba(fill, 1, wave[0], wave[1], wave[2], 0);
    cairo_set_source(cr, fill);
    cairo_arc(cr, look.centerX, look.centerY, look.radius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
  }

  if (look.sparkleOpacity <= 0 || look.ringHalfWidth <= 0) return;
  // Only the cells of the control that the ring crosses.
  constexpr int cell = SparkleNoise::cellSize;
  const double outer = look.radius + look.ringHalfWidth;
  const double inner = std::max(0.0, look.radius - look.ringHalfWidth);
  const int firstColumn = std::max(0, static_cast<int>((look.centerX - outer) / cell));
  const int lastColumn =
      std::min((noise.width() - 1) / cell, static_cast<int>((look.centerX + outer) / cell));
  const int firstRow = std::max(0, static_cast<int>((look.centerY - outer) / cell));
  const int lastRow =
      std::min((noise.height() - 1) / cell, static_cast<int>((look.centerY + outer) / cell));

  const double seconds = static_cast<double>(elapsed.count()) / 1e6;
  const double angle = seconds * kTurnRadiansPerSecond;
  const double cosA = std::cos(angle);
  const double sinA = std::sin(angle);
  const double phase = look.radius / kTwinklePixels;

  std::array<std::vector<std::pair<int, int>>, kAlphaSteps> specks;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const double dx = column * cell + cell / 2.0 - look.centerX;
      const double dy = row * cell + cell / 2.0 - look.centerY;
      const double distance = std::hypot(dx, dy);
      if (distance < inner || distance > outer) continue;
      const double twinkle = noise.at(column, row) + phase;
      const double value = twinkle - std::floor(twinkle);
      const double density = kSparsest + (kDensest - kSparsest) * turbulence(dx * cosA - dy * sinA,
                                                                             dx * sinA + dy * cosA);
      if (value < 1.0 - density) continue;
      const double alpha =
          look.sparkleOpacity * (1.0 - std::abs(distance - look.radius) / look.ringHalfWidth);
      const int step = std::clamp(static_cast<int>(std::ceil(alpha * kAlphaSteps)), 0, kAlphaSteps);
      if (step == 0) continue;
      specks[step - 1].emplace_back(column, row);
    }
  }
  for (int step = 0; step < kAlphaSteps; ++step) {
    if (specks[step].empty()) continue;
    for (const auto& [column, row] : specks[step]) {
      cairo_rectangle(cr, column * cell, row * cell, cell, cell);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, static_cast<double>(step + 1) / kAlphaSteps);
    cairo_fill(cr);
  }
}

}  // namespace pellora::view
