#include "features/queue_display/presentation/number_chip.h"

#include "view/curves.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace pellora {
namespace {

void setSource(cairo_t* cr, Argb color) {
  cairo_set_source_rgba(cr, redOf(color) / 255.0, greenOf(color) / 255.0, blueOf(color) / 255.0,
                        alphaOf(color) / 255.0);
}

void roundedSquare(cairo_t* cr, double x, double y, double side, double radius) {
  radius = std::clamp(radius, 0.0, side / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + side - radius, y + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, x + side - radius, y + side - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, x + radius, y + side - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI, 1.5 * G_PI);
  cairo_close_path(cr);
}

}  // namespace

NumberChipColors numberChipColors(const ColorScheme& scheme, bool isReady) {
  if (isReady) {
    return {scheme.primaryContainer, withOpacity(scheme.primary, 0.35), scheme.onPrimaryContainer};
  }
  return {scheme.surfaceContainerHighest, 0x00000000, scheme.onSurface};
}

detail::NumberChipState::NumberChipState(GtkWidget* vsync, std::function<void()> onFrame)
    : controller_(vsync, entranceDuration) {
  controller_.setOnChanged(std::move(onFrame));
  controller_.forward();
}

double detail::NumberChipState::scale() const {
  return view::Curves::easeOutBack.transform(controller_.value());
}

double detail::NumberChipState::opacity() const {
  return view::Curves::easeOutCubic.transform(controller_.value());
}

detail::NumberChipState& detail::NumberChip::state(GtkWidget* vsync,
                                                   std::function<void()> onFrame) {
  if (!state_) state_ = std::make_unique<detail::NumberChipState>(vsync, std::move(onFrame));
  return *state_;
}

void detail::NumberChip::paint(cairo_t* cr, double side, double sizeScale,
                               const NumberChipColors& colors, PangoLayout* layout) const {
  const double scale = state_ ? state_->scale() : 0.0;
  const double opacity = state_ ? std::clamp(state_->opacity(), 0.0, 1.0) : 0.0;
  // Invisible, and cairo_scale(0) would put the context into an error state.
  if (scale <= 0.01 || opacity <= 0.002 || side <= 0) return;

  cairo_save(cr);
  if (scale != 1.0) {
    cairo_translate(cr, side / 2, side / 2);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -side / 2, -side / 2);
  }
  // One group, so the number does not show through a half-transparent tile. A group is as large
  // as the clip, which is the whole area being redrawn while many tiles enter: the tile's own
  // square keeps it small.
  const bool faded = opacity < 1.0;
  if (faded) {
    cairo_rectangle(cr, 0, 0, side, side);
    cairo_clip(cr);
    cairo_push_group(cr);
  }

  const double corner = cornerRadius * sizeScale;
  roundedSquare(cr, 0, 0, side, corner);
  setSource(cr, colors.fill);
  cairo_fill(cr);
  if (alphaOf(colors.border) != 0) {
    // One pixel inside the edge, as a CSS border is drawn.
    roundedSquare(cr, 0.5, 0.5, side - 1.0, corner - 0.5);
    cairo_set_line_width(cr, 1.0);
    setSource(cr, colors.border);
    cairo_stroke(cr);
  }

  const std::string text = std::to_string(number_);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // A number too wide for the tile (seven digits and more) shrinks about the centre until it
  // fits; the others keep the fixed size.
  const double room = side - 2 * numberInset * sizeScale;
  const bool shrunk = logical.width > room && room > 0;
  if (shrunk) {
    const double fit = room / logical.width;
    cairo_save(cr);
    cairo_translate(cr, side / 2, side / 2);
    cairo_scale(cr, fit, fit);
    cairo_translate(cr, -side / 2, -side / 2);
  }
  // Centred by the line box, as text is laid out in a box; digits sit a little high otherwise.
  cairo_move_to(cr, (side - logical.width) / 2.0 - logical.x, (side - logical.height) / 2.0);
  setSource(cr, colors.number);
  pango_cairo_show_layout(cr, layout);
  if (shrunk) cairo_restore(cr);

  if (faded) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  cairo_restore(cr);
}

PangoFontDescription* detail::NumberChip::numberFont(double scale) {
  PangoFontDescription* font = pango_font_description_from_string("Roboto");
  pango_font_description_set_weight(font, static_cast<PangoWeight>(numberWeight));
  pango_font_description_set_absolute_size(font, numberSize * scale * PANGO_SCALE);
  return font;
}

}  // namespace pellora
