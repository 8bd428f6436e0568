#pragma once

#include "core/theme/argb.h"
#include "core/theme/color_scheme.h"
#include "core/theme/theme.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace pellora {

// NewlyReadyOverlay(number): fills its area with a radial gradient from the centre colour
// (primary 35 % of the way to tertiary) to the primary colour at 1.2 times the shorter side, with
// "Ready!" (white, 40, weight 600) and 24 below it the number (white, 180, weight 900, line
// height 1.0) in the middle. The number pops in from nothing, along ease-out-back over 550 ms
// from the moment the overlay is made. It takes every pointer event over its whole area, so the
// board beneath cannot be used while it is shown. The gradient and the texts are drawn once into
// surfaces and then only painted and scaled. The number size scale multiplies both texts and the
// gap; a number too wide for the overlay is drawn smaller, centred, until it fits.
class NewlyReadyOverlay {
 public:
  static constexpr std::chrono::milliseconds popDuration{550};

  static GType type();
  // A new floating widget; readyText is "Ready!" in the active language.
  static GtkWidget* create(std::int64_t number, const std::string& readyText, const Theme& theme,
                           double scale = 1.0);

  static std::int64_t numberOf(GtkWidget* overlay);
  // The gradient follows a theme change like the CSS transitions do.
  static void setTheme(GtkWidget* overlay, const Theme& theme);
  // The number's scale now: 0 when made, past 1 on the way, then 1.
  static double numberScale(GtkWidget* overlay);

  // The gradient's colour in the centre.
  static Argb centreColor(const ColorScheme& scheme);
};

}  // namespace pellora
