/*
 * Draws QR codes and wraps the drawing in a GTK drawing area. Each view's state hangs on the
 * widget as object data, and the static functions and signal handlers look it up there. setText()
 * encodes and drops the cached surface, the next draw renders it again through paintQrCode(), and
 * later draws composite it. Opacity is applied while compositing, so a fade never renders the code
 * again.
 */
#include "qr/qr_code_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace pellora::qr {
namespace {

constexpr const char* kStateKey = "pellora-qr-code-view";

struct ViewState {
  int side = 0;
  int margin = 0;
  std::string text;
  std::optional<QrCode> code;
  double opacity = 1.0;
  cairo_surface_t* cache = nullptr;

  ~ViewState() { dropCache(); }
  void dropCache() {
    if (cache) cairo_surface_destroy(cache);
    cache = nullptr;
  }
};

// Null for a widget that carries no such state, so callers check the result.
ViewState* stateOf(GtkWidget* view) {
  return static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

// The caller must have checked that state.code is set, since it is dereferenced here. The code is
// rendered fully opaque, and the caller owns the returned surface.
cairo_surface_t* renderCache(GtkWidget* widget, const ViewState& state) {
  GdkWindow* window = gtk_widget_get_window(widget);
  // A surface like the window's (a server-side pixmap on X11), so a redraw only composites it.
  cairo_surface_t* surface =
      window
          ? gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR, state.side, state.side)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, state.side, state.side);
  cairo_t* cr = cairo_create(surface);
  paintQrCode(cr, &*state.code, state.side, state.margin);
  cairo_destroy(cr);
  return surface;
}

gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  ViewState* state = stateOf(widget);
  // Checked before the cache is made, so a view with nothing to show renders no surface. FALSE
  // lets other draw handlers run.
  if (!state || !state->code || state->opacity <= 0.0) return FALSE;
  if (!state->cache) state->cache = renderCache(widget, *state);
  // Whole pixels, so the module edges stay on the pixel grid.
  const double x = std::floor((gtk_widget_get_allocated_width(widget) - state->side) / 2.0);
  const double y = std::floor((gtk_widget_get_allocated_height(widget) - state->side) / 2.0);
  cairo_save(cr);
  cairo_set_source_surface(cr, state->cache, x, y);
  if (state->opacity >= 1.0) {
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, state->opacity);
  }
  cairo_restore(cr);
  return FALSE;
}

void onCacheInvalid(GtkWidget* widget) {
  if (ViewState* state = stateOf(widget)) state->dropCache();
}

}  // namespace

void paintQrCode(cairo_t* cr, const QrCode* code, double side, double margin) {
  if (!code) return;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, side, side);
  cairo_fill(cr);
  // Often not a whole number: side 200, margin 10 and 25 modules give 180 / 25 = 7.2.
  const double module = (side - 2 * margin) / code->size();
  // Rounds each edge from the origin instead of adding up rounded widths, so errors don't
  // accumulate. With module 7.2 and margin 10 the edges are 10, 17, 24, 32: widths 7, 7 and 8,
  // with no gaps.
  const auto edge = [margin, module](int i) { return std::round(margin + i * module); };
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int y = 0; y < code->size(); ++y) {
    for (int x = 0; x < code->size(); ++x) {
      if (!code->isDark(x, y)) continue;
      cairo_rectangle(cr, edge(x), edge(y), edge(x + 1) - edge(x), edge(y + 1) - edge(y));
    }
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

GtkWidget* QrCodeView::create(int side, int margin) {
  GtkWidget* view = gtk_drawing_area_new();
  auto* state = new ViewState();
  state->side = side;
  state->margin = margin;
  // The widget owns the state: GObject runs this deleter when the widget is finalized, which also
  // releases the cached surface.
  g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                         [](gpointer data) { delete static_cast<ViewState*>(data); });
  gtk_widget_set_size_request(view, side, side);
  g_signal_connect(view, "draw", G_CALLBACK(onDraw), nullptr);
  // The cache was made to match the window, which the widget loses on unrealize.
  g_signal_connect(view, "unrealize", G_CALLBACK(onCacheInvalid), nullptr);
  g_signal_connect(view, "notify::scale-factor", G_CALLBACK(onCacheInvalid), nullptr);
  return view;
}

void QrCodeView::setText(GtkWidget* view, std::string_view text) {
  ViewState* state = stateOf(view);
  g_return_if_fail(state);
  // A text that could not be encoded is remembered too, so repeating it does not try again.
  if (state->text == text) return;
  state->text = std::string(text);
  state->code = QrCode::encode(text);
  state->dropCache();
  gtk_widget_queue_draw(view);
}

void QrCodeView::setOpacity(GtkWidget* view, double opacity) {
  ViewState* state = stateOf(view);
  g_return_if_fail(state);
  opacity = std::clamp(opacity, 0.0, 1.0);
  if (state->opacity == opacity) return;
  state->opacity = opacity;
  gtk_widget_queue_draw(view);
}

bool QrCodeView::hasCode(GtkWidget* view) {
  const ViewState* state = stateOf(view);
  return state && state->code.has_value();
}

double QrCodeView::opacity(GtkWidget* view) {
  const ViewState* state = stateOf(view);
  return state ? state->opacity : 0.0;
}

}  // namespace pellora::qr
