#include "features/queue_display/presentation/newly_ready_overlay.h"

#include "view/animation_controller.h"
#include "view/color_transition.h"
#include "view/cross_fade_switcher.h"
#include "view/curves.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace pellora {
namespace {

constexpr double kReadySize = 40;
constexpr int kReadyWeight = 600;
constexpr double kNumberSize = 180;
constexpr int kNumberWeight = 900;
constexpr double kGap = 24;
constexpr double kGradientReach = 1.2;
// How much smaller the gradient is computed than it is shown (see paintGradient).
constexpr int kGradientReduction = 4;

// A text drawn once in white.
struct TextImage {
  cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  double baseline = 0;

  void reset() {
    if (surface) cairo_surface_destroy(surface);
    *this = {};
  }
};

struct OverlayState {
  std::int64_t number = 0;
  std::string readyText;
  // The number size scale: multiplies both texts and the gap between them.
  double scale = 1.0;
  // The number's size as drawn: its size at the scale, or less when that is too wide for the
  // overlay, which was `fittedTo` wide when the number was drawn.
  double numberSize = kNumberSize;
  int fittedTo = 0;
  std::unique_ptr<view::ColorTransition> primary;
  std::unique_ptr<view::ColorTransition> tertiary;
  std::unique_ptr<view::AnimationController> pop;

  cairo_surface_t* gradient = nullptr;
  int gradientWidth = 0;
  int gradientHeight = 0;
  Argb gradientCentre = 0;
  Argb gradientEdge = 0;
  TextImage ready;
  TextImage numberText;

  void dropImages() {
    if (gradient) cairo_surface_destroy(gradient);
    gradient = nullptr;
    ready.reset();
    numberText.reset();
  }
};

struct PelloraNewlyReadyOverlay {
  GtkEventBox parent;
  OverlayState* state;
};

struct PelloraNewlyReadyOverlayClass {
  GtkEventBoxClass parentClass;
};

G_DEFINE_TYPE(PelloraNewlyReadyOverlay, pellora_newly_ready_overlay, GTK_TYPE_EVENT_BOX)

OverlayState& stateOf(GtkWidget* widget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(widget, NewlyReadyOverlay::type(), PelloraNewlyReadyOverlay)
              ->state;
}

TextImage renderText(GtkWidget* widget, const std::string& text, double size, int weight) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  PangoFontDescription* font = pango_font_description_from_string("Roboto");
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  TextImage image;
  image.width = std::max(1, logical.width);
  image.height = std::max(1, logical.height);
  image.baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
  image.surface = gdk_window_create_similar_surface(
      gtk_widget_get_window(widget), CAIRO_CONTENT_COLOR_ALPHA, image.width, image.height);
  cairo_t* cr = cairo_create(image.surface);
  cairo_move_to(cr, -logical.x, 0);
  cairo_set_source_rgb(cr, 1, 1, 1);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  g_object_unref(layout);
  return image;
}

void paintGradient(OverlayState& state, GtkWidget* widget, cairo_t* cr, int width, int height,
                   double opacity) {
  const Argb edge = state.primary->value();
  const Argb centre = lerpArgb(edge, state.tertiary->value(), 0.35);
  if (!state.gradient || state.gradientWidth != width || state.gradientHeight != height ||
      state.gradientCentre != centre || state.gradientEdge != edge) {
    if (state.gradient) cairo_surface_destroy(state.gradient);
    state.gradient = gdk_window_create_similar_surface(gtk_widget_get_window(widget),
                                                       CAIRO_CONTENT_COLOR, width, height);
    state.gradientWidth = width;
    state.gradientHeight = height;
    state.gradientCentre = centre;
    state.gradientEdge = edge;
    // The display server computes a radial pattern pixel by pixel in floating point, which for a
    // window-sized image took longer than a frame, the first of every overlay. The gradient is
    // smooth, so it is computed at a quarter of the size each way and enlarged once, smoothly,
    // into the kept image; all of it stays in the server, as the image does.
    const int smallWidth = width / kGradientReduction + 2;
    const int smallHeight = height / kGradientReduction + 2;
    cairo_surface_t* small =
        cairo_surface_create_similar(state.gradient, CAIRO_CONTENT_COLOR, smallWidth, smallHeight);
    cairo_t* sc = cairo_create(small);
    cairo_scale(sc, 1.0 / kGradientReduction, 1.0 / kGradientReduction);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double radius = kGradientReach * std::min(width, height);
    cairo_pattern_t* pattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    const auto stop = [pattern](double offset, Argb c) {
      cairo_pattern_add_color_stop_rgba(pattern, offset, redOf(c) / 255.0, greenOf(c) / 255.0,
                                        blueOf(c) / 255.0, alphaOf(c) / 255.0);
    };
    stop(0.0, centre);
    stop(1.0, edge);  // and beyond: the pattern pads
    cairo_set_source(sc, pattern);
    cairo_paint(sc);
    cairo_pattern_destroy(pattern);
    cairo_destroy(sc);

    cairo_t* gc = cairo_create(state.gradient);
    cairo_scale(gc, kGradientReduction, kGradientReduction);
    cairo_set_source_surface(gc, small, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(gc), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(gc), CAIRO_EXTEND_PAD);
    cairo_set_operator(gc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(gc);
    cairo_destroy(gc);
    cairo_surface_destroy(small);
  }
  // While the overlay zooms, the gradient is not scaled with it: a scaled copy of a window-sized
  // image is the most expensive thing an X server without a GPU does, frame after frame. A
  // radial gradient about the centre of the zoom looks nearly the same unscaled inside the
  // growing frame (the frame and the texts still zoom), and is then a plain copy.
  cairo_save(cr);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  if (matrix.xy == 0 && matrix.yx == 0 && matrix.xx > 0 && matrix.yy > 0) {
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 1 / matrix.xx, 1 / matrix.yy);
    cairo_translate(cr, -cx, -cy);
    cairo_get_matrix(cr, &matrix);
    matrix.x0 = std::round(matrix.x0);
    matrix.y0 = std::round(matrix.y0);
    cairo_set_matrix(cr, &matrix);
  }
  cairo_set_source_surface(cr, state.gradient, 0, 0);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

struct TextPlacement {
  double readyTop;
  double numberTop;  // of the number's 180-high line box
};

// Room kept free on each side of a number that has to be drawn smaller to fit.
constexpr double kNumberInset = 24;

TextPlacement placeTexts(const OverlayState& state, int height) {
  const double gap = kGap * state.scale;
  const double total = state.ready.height + gap + state.numberSize;
  const double top = (height - total) / 2.0;
  return {top, top + state.ready.height + gap};
}

void ensureTexts(OverlayState& state, GtkWidget* widget, int width) {
  if (!state.ready.surface) {
    state.ready = renderText(widget, state.readyText, kReadySize * state.scale, kReadyWeight);
  }
  if (state.numberText.surface && state.fittedTo == width) return;
  state.numberText.reset();
  const std::string text = std::to_string(state.number);
  state.numberSize = kNumberSize * state.scale;
  state.numberText = renderText(widget, text, state.numberSize, kNumberWeight);
  // A number wider than the screen is drawn again smaller, centred, until it fits: drawn at its
  // size rather than scaled down, so it stays sharp.
  const double room = width - 2 * kNumberInset;
  if (state.numberText.width > room && room > 0) {
    state.numberSize *= room / state.numberText.width;
    state.numberText.reset();
    state.numberText = renderText(widget, text, state.numberSize, kNumberWeight);
  }
  state.fittedTo = width;
}

double popScale(const OverlayState& state) {
  return view::Curves::easeOutBack.transform(state.pop->value());
}

// The square the popping number may cover, for redrawing only that while it pops.
GdkRectangle numberArea(GtkWidget* widget) {
  OverlayState& state = stateOf(widget);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const double numberWidth = state.numberText.surface ? state.numberText.width : width;
  const double top = state.ready.surface ? placeTexts(state, height).numberTop : 0;
  const double margin = 0.1 * std::max(numberWidth, state.numberSize) + 2;
  GdkRectangle area;
  area.x = static_cast<int>(std::floor((width - numberWidth) / 2 - margin));
  area.y = static_cast<int>(std::floor(top - margin));
  area.width = static_cast<int>(std::ceil(numberWidth + 2 * margin));
  area.height = static_cast<int>(std::ceil(state.numberSize + 2 * margin));
  return area;
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  OverlayState& state = stateOf(widget);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 0 || height <= 0) return FALSE;
  // The fade's opacity goes on each layer: the switcher draws the overlay without a group.
  const double opacity = view::CrossFadeSwitcher::opacityWhileDrawing(widget);
  paintGradient(state, widget, cr, width, height, opacity);
  ensureTexts(state, widget, width);
  const TextPlacement place = placeTexts(state, height);

  cairo_set_source_surface(cr, state.ready.surface, std::round((width - state.ready.width) / 2.0),
                           std::round(place.readyTop));
  cairo_paint_with_alpha(cr, opacity);

  const double scale = popScale(state);
  if (scale > 0.01) {
    // Line height 1.0: the 180-high box keeps the font's ascent-to-descent proportion.
    const double baseline = place.numberTop + state.numberSize * state.numberText.baseline /
                                                  static_cast<double>(state.numberText.height);
    const double cx = width / 2.0;
    const double cy = place.numberTop + state.numberSize / 2;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -cx, -cy);
    cairo_set_source_surface(cr, state.numberText.surface, (width - state.numberText.width) / 2.0,
                             baseline - state.numberText.baseline);
    cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
  }
  return FALSE;
}

// The pointer stops here while the overlay is shown.
gboolean swallow(GtkWidget*, GdkEventButton*) {
  return TRUE;
}
gboolean swallowScroll(GtkWidget*, GdkEventScroll*) {
  return TRUE;
}

void unrealize(GtkWidget* widget) {
  // The images belong to the display's connection.
  stateOf(widget).dropImages();
  GTK_WIDGET_CLASS(pellora_newly_ready_overlay_parent_class)->unrealize(widget);
}

void finalize(GObject* object) {
  OverlayState* state = reinterpret_cast<PelloraNewlyReadyOverlay*>(object)->state;
  state->dropImages();
  delete state;
  G_OBJECT_CLASS(pellora_newly_ready_overlay_parent_class)->finalize(object);
}

void pellora_newly_ready_overlay_class_init(PelloraNewlyReadyOverlayClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->draw = draw;
  widgetClass->unrealize = unrealize;
  widgetClass->button_press_event = swallow;
  widgetClass->button_release_event = swallow;
  widgetClass->scroll_event = swallowScroll;
  gtk_widget_class_set_css_name(widgetClass, "newlyreadyoverlay");
}

void pellora_newly_ready_overlay_init(PelloraNewlyReadyOverlay* self) {
  self->state = new OverlayState();
  GtkWidget* widget = GTK_WIDGET(self);
  // An input-only window over the whole area, below nothing: the overlay has no children.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(self), FALSE);
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_TOUCH_MASK);
  gtk_widget_set_app_paintable(widget, TRUE);
}

}  // namespace

GType NewlyReadyOverlay::type() {
  return pellora_newly_ready_overlay_get_type();
}

GtkWidget* NewlyReadyOverlay::create(std::int64_t number, const std::string& readyText,
                                     const Theme& theme, double scale) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(type(), nullptr));
  // Its gradient covers it all, so the fade can go on its layers instead of a window-sized group.
  view::CrossFadeSwitcher::paintOwnOpacity(widget);
  OverlayState& state = stateOf(widget);
  state.number = number;
  state.readyText = readyText;
  state.scale = scale;
  state.numberSize = kNumberSize * scale;
  state.primary = std::make_unique<view::ColorTransition>(widget, theme.colorScheme.primary);
  state.tertiary = std::make_unique<view::ColorTransition>(widget, theme.colorScheme.tertiary);
  state.pop = std::make_unique<view::AnimationController>(widget, popDuration);
  state.pop->setOnChanged([widget] {
    const GdkRectangle area = numberArea(widget);
    gtk_widget_queue_draw_area(widget, area.x, area.y, area.width, area.height);
  });
  state.pop->forward();
  return widget;
}

std::int64_t NewlyReadyOverlay::numberOf(GtkWidget* overlay) {
  return stateOf(overlay).number;
}

void NewlyReadyOverlay::setTheme(GtkWidget* overlay, const Theme& theme) {
  OverlayState& state = stateOf(overlay);
  state.primary->setTarget(theme.colorScheme.primary);
  state.tertiary->setTarget(theme.colorScheme.tertiary);
}

double NewlyReadyOverlay::numberScale(GtkWidget* overlay) {
  return popScale(stateOf(overlay));
}

Argb NewlyReadyOverlay::centreColor(const ColorScheme& scheme) {
  return lerpArgb(scheme.primary, scheme.tertiary, 0.35);
}

}  // namespace pellora
