#pragma once

#include "view/value_transition.h"

#include <chrono>
#include <cstdint>

namespace pellora::view {

// A colour as 32-bit ARGB (0xAARRGGBB).
using Argb = std::uint32_t;

// Channel by channel, from `from` (t = 0) to `to` (t = 1), rounded.
Argb mixArgb(Argb from, Argb to, double t);

// How long a theme or palette change takes, linearly, for the CSS transitions of the standard
// widgets and for the colours of custom-drawn ones alike.
inline constexpr std::chrono::milliseconds themeChangeDuration{200};

// A colour of a custom-drawn widget that follows a theme change like the CSS transitions do.
class ColorTransition : public ValueTransition<Argb> {
 public:
  ColorTransition(GtkWidget* widget, Argb initial, async::Duration duration = themeChangeDuration)
      : ValueTransition<Argb>(widget, initial, blend, duration) {}

 private:
  static Argb blend(const Argb& from, const Argb& to, double t) { return mixArgb(from, to, t); }
};

}  // namespace pellora::view
