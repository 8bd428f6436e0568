#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pellora {

// A colour as 32-bit ARGB (0xAARRGGBB), the form the palettes and schemes are written in.
using Argb = std::uint32_t;

constexpr int alphaOf(Argb c) {
  return static_cast<int>((c >> 24) & 0xFF);
}
constexpr int redOf(Argb c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int greenOf(Argb c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blueOf(Argb c) {
  return static_cast<int>(c & 0xFF);
}

constexpr Argb argbFromChannels(int a, int r, int g, int b) {
  return (static_cast<Argb>(a) << 24) | (static_cast<Argb>(r) << 16) | (static_cast<Argb>(g) << 8) |
         static_cast<Argb>(b);
}

// The colour with its alpha replaced by opacity (0..1).
inline Argb withOpacity(Argb c, double opacity) {
  const int a = static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
  return argbFromChannels(a, redOf(c), greenOf(c), blueOf(c));
}

// Channel-wise blend from a (t = 0) to b (t = 1), for theme changes that animate.
inline Argb lerpArgb(Argb a, Argb b, double t) {
  const auto mix = [t](int x, int y) {
    return static_cast<int>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0)));
  };
  return argbFromChannels(mix(alphaOf(a), alphaOf(b)), mix(redOf(a), redOf(b)),
                          mix(greenOf(a), greenOf(b)), mix(blueOf(a), blueOf(b)));
}

}  // namespace pellora
