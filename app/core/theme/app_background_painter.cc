/*
 * Draws the backdrop of a window, a diagonal gradient under two glow discs, either straight into a
 * cairo context or by way of a kept surface. Colours are taken from a theme by `of`, can be
 * blended by `lerp`, and end in the free painting function. The painter class runs that same
 * function on its own surface, and only when the surface or the colours no longer match; after
 * that it copies the surface to the target.
 */
#include "core/theme/app_background_painter.h"

#include "core/theme/glow.h"

#include <algorithm>
#include <cmath>

namespace pellora {
namespace {

// Cairo takes channels as fractions from 0 to 1, so each byte is divided by 255: a red of 0x18
// becomes 24 / 255, about 0.094.
void addStop(cairo_pattern_t* pattern, double offset, Argb color) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, redOf(color) / 255.0, greenOf(color) / 255.0,
                                    blueOf(color) / 255.0, alphaOf(color) / 255.0);
}

// Scale of user space to device pixels beyond the surface's own device scale (a cross-fade that
// zooms its children, a test that scales).
double userScale(cairo_t* cr) {
  // The length of a transformed unit vector leaves out translation and is not changed by rotation.
  // Only the x axis is measured, so the result stands for both axes just when the scale is
  // uniform.
  double dx = 1, dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  return std::hypot(dx, dy);
}

}  // namespace

AppBackgroundColors AppBackgroundColors::of(const Theme& theme) {
  // The gradient belongs to the brightness, not to the palette; the glows carry the palette.
  const bool dark = theme.isDark();
  return AppBackgroundColors{
      .gradientStart = dark ? 0xFF181C22u : 0xFFFFFFFFu,
      .gradientEnd = dark ? 0xFF0A0C0Fu : 0xFFEDF0F5u,
      .primaryGlow = theme.colorScheme.primary,
      .primaryGlowOpacity = dark ? 0.22 : 0.10,
      .tertiaryGlow = theme.colorScheme.tertiary,
      .tertiaryGlowOpacity = dark ? 0.14 : 0.06,
  };
}

AppBackgroundColors lerp(const AppBackgroundColors& a, const AppBackgroundColors& b, double t) {
  // lerpArgb clamps t itself, but the opacity sums below do not: from 0.10 to 0.22, a t of 1.2
  // would overshoot to 0.244.
  t = std::clamp(t, 0.0, 1.0);
  return AppBackgroundColors{
      .gradientStart = lerpArgb(a.gradientStart, b.gradientStart, t),
      .gradientEnd = lerpArgb(a.gradientEnd, b.gradientEnd, t),
      .primaryGlow = lerpArgb(a.primaryGlow, b.primaryGlow, t),
      .primaryGlowOpacity =
          a.primaryGlowOpacity + (b.primaryGlowOpacity - a.primaryGlowOpacity) * t,
      .tertiaryGlow = lerpArgb(a.tertiaryGlow, b.tertiaryGlow, t),
      .tertiaryGlowOpacity =
          a.tertiaryGlowOpacity + (b.tertiaryGlowOpacity - a.tertiaryGlowOpacity) * t,
  };
}

void paintAppBackground(cairo_t* cr, double width, double height,
                        const AppBackgroundColors& colors) {
  if (width <= 0 || height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width, height);
  // Both discs reach past the area, so the clip is what keeps them inside it; the restore at the
  // end lifts it again.
  cairo_clip(cr);

  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
  addStop(gradient, 0, colors.gradientStart);
  addStop(gradient, 1, colors.gradientEnd);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  // The context holds its own reference to the pattern while it is the source, so this drops only
  // the one made here.
  cairo_pattern_destroy(gradient);

  // The discs hang over the corners: the primary box starts 140 left of and 160 above the
  // area, the tertiary box ends 180 right of and 220 below it.
  detail::Glow{colors.primaryGlow, colors.primaryGlowOpacity}.paint(cr, -140, -160);
  // For an area 800 wide the box starts at 800 + 180 - 520 = 460 and ends at 980, which is 180
  // past the edge.
  detail::Glow{colors.tertiaryGlow, colors.tertiaryGlowOpacity}.paint(
      cr, width + 180 - detail::Glow::diameter, height + 220 - detail::Glow::diameter);
  cairo_restore(cr);
}

void paintAppBackground(cairo_t* cr, double width, double height, const Theme& theme) {
  paintAppBackground(cr, width, height, AppBackgroundColors::of(theme));
}

void AppBackgroundPainter::paint(cairo_t* cr, double width, double height,
                                 const AppBackgroundColors& colors) {
  if (width <= 0 || height <= 0) return;
  const double scale = userScale(cr);
  if (scale <= 0.01) return;  // a collapsed zoom: nothing visible, and no surface can be made
  cairo_surface_t* target = cairo_get_target(cr);

  // The colours are not part of this test, because a change of colours alone can be painted into
  // the surface already held.
  const bool sameSurface = kept_ && keptType_ == cairo_surface_get_type(target) &&
                           keptDevice_ == cairo_surface_get_device(target) && keptWidth_ == width &&
                           keptHeight_ == height && keptScale_ == scale;
  if (!sameSurface) {
    reset();
    // Opaque content: the gradient covers every pixel.
    kept_ = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR,
                                         static_cast<int>(std::ceil(width * scale)),
                                         static_cast<int>(std::ceil(height * scale)));
    // A similar surface starts with the target's device scale, and multiplying in the user scale
    // lets it be drawn in the same units as the target. With width 100, scale 1.5 and device scale
    // 2 it is 150 units or 300 pixels wide; at a device scale of 3, 100 units fill those 300
    // pixels.
    double deviceX = 1, deviceY = 1;
    cairo_surface_get_device_scale(kept_, &deviceX, &deviceY);
    cairo_surface_set_device_scale(kept_, deviceX * scale, deviceY * scale);
    keptType_ = cairo_surface_get_type(target);
    keptDevice_ = cairo_surface_get_device(target);
    keptWidth_ = width;
    keptHeight_ = height;
    keptScale_ = scale;
  }
  // A new surface has no backdrop in it yet, so it is painted even when the colours equal the kept
  // ones.
  if (!sameSurface || !(keptColors_ == colors)) {
    cairo_t* keptCr = cairo_create(kept_);
    paintAppBackground(keptCr, width, height, colors);
    cairo_destroy(keptCr);
    keptColors_ = colors;
  }

  cairo_save(cr);
  cairo_set_source_surface(cr, kept_, 0, 0);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Clearing the pointer makes a second call do nothing and makes the next paint create a new
// surface.
void AppBackgroundPainter::reset() {
  if (kept_) cairo_surface_destroy(kept_);
  kept_ = nullptr;
}

}  // namespace pellora
