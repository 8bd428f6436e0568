#pragma once

#include "core/theme/argb.h"
#include "core/theme/theme.h"

#include <cairo.h>

namespace pellora {

// Everything the backdrop paints with. Derived from a theme, and interpolated on its own while a
// theme change animates.
struct AppBackgroundColors {
  Argb gradientStart;
  Argb gradientEnd;
  Argb primaryGlow;
  double primaryGlowOpacity;
  Argb tertiaryGlow;
  double tertiaryGlowOpacity;

  static AppBackgroundColors of(const Theme& theme);

  bool operator==(const AppBackgroundColors&) const = default;
};

// From a (t = 0) to b (t = 1).
AppBackgroundColors lerp(const AppBackgroundColors& a, const AppBackgroundColors& b, double t);

// Paints the backdrop into the rectangle (0, 0, width, height) of user space, back to front: the
// diagonal gradient, the primary glow over the top-left corner, the tertiary glow over the
// bottom-right corner. Nothing is drawn outside the rectangle.
void paintAppBackground(cairo_t* cr, double width, double height,
                        const AppBackgroundColors& colors);
void paintAppBackground(cairo_t* cr, double width, double height, const Theme& theme);

// Paints the backdrop from a kept surface. The backdrop lies under every screen and repaints
// whenever anything above it animates; a window-sized gradient rasterized each time costs the
// X server several times more than copying a kept one. The surface is made similar to the
// target (a server-side pixmap on X11) and painted again only when the size, the output scale
// or the colours change.
class AppBackgroundPainter {
 public:
  AppBackgroundPainter() = default;
  AppBackgroundPainter(const AppBackgroundPainter&) = delete;
  AppBackgroundPainter& operator=(const AppBackgroundPainter&) = delete;
  ~AppBackgroundPainter() { reset(); }

  // The same pixels as paintAppBackground.
  void paint(cairo_t* cr, double width, double height, const AppBackgroundColors& colors);

  // Frees the kept surface (for a backdrop that is not shown).
  void reset();

 private:
  cairo_surface_t* kept_ = nullptr;
  cairo_surface_type_t keptType_ = CAIRO_SURFACE_TYPE_IMAGE;
  cairo_device_t* keptDevice_ = nullptr;  // identity only; the kept surface holds a reference
  double keptWidth_ = 0;
  double keptHeight_ = 0;
  double keptScale_ = 0;
  AppBackgroundColors keptColors_{};
};

}  // namespace pellora
