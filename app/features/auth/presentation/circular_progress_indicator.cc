#include "features/auth/presentation/circular_progress_indicator.h"

#include "async/clock.h"
#include "view/curves.h"

#include <algorithm>
#include <cmath>

namespace pellora {
namespace {

constexpr const char* kStrokeKey = "pellora-progress-stroke";
constexpr const char* kTickKey = "pellora-progress-tick";
// One grow-and-shrink of the arc, and one full turn of the whole indicator.
constexpr double kCycleMilliseconds = 1333.0;
constexpr double kTurnMilliseconds = 2222.0;
// The longest arc, and the shortest one, as shares of the circle.
constexpr double kLongestArc = 0.75;
constexpr double kShortestArc = 0.02;

gboolean onTick(GtkWidget* widget, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

void onMap(GtkWidget* widget) {
  const guint id = gtk_widget_add_tick_callback(widget, onTick, nullptr, nullptr);
  g_object_set_data(G_OBJECT(widget), kTickKey, GUINT_TO_POINTER(id));
}

void onUnmap(GtkWidget* widget) {
  const guint id = GPOINTER_TO_UINT(g_object_steal_data(G_OBJECT(widget), kTickKey));
  if (id) gtk_widget_remove_tick_callback(widget, id);
}

gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  const double stroke = *static_cast<double*>(g_object_get_data(G_OBJECT(widget), kStrokeKey));
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const double radius = (std::min(width, height) - stroke) / 2.0;
  if (radius <= 0) return FALSE;

  // The head runs ahead in the first half of a cycle, the tail catches up in the second; every
  // cycle starts where the previous one ended, so the arc never jumps.
  const double ms = async::clock().now().microsecondsSinceEpoch() / 1000.0;
  const double cycles = ms / kCycleMilliseconds;
  const double phase = cycles - std::floor(cycles);
  const auto& curve = view::Curves::fastOutSlowIn;
  const double head = curve.transform(std::min(1.0, phase * 2.0)) * kLongestArc;
  const double tail = curve.transform(std::max(0.0, phase * 2.0 - 1.0)) * kLongestArc;
  const double base = std::floor(cycles) * kLongestArc + ms / kTurnMilliseconds;
  const double start = base + tail;
  const double end = std::max(base + head, start + kShortestArc);

  GdkRGBA color;
  gtk_style_context_get_color(gtk_widget_get_style_context(widget),
                              gtk_widget_get_state_flags(widget), &color);
  gdk_cairo_set_source_rgba(cr, &color);
  cairo_set_line_width(cr, stroke);
  constexpr double turn = 2.0 * M_PI;
  cairo_new_path(cr);
  cairo_arc(cr, width / 2.0, height / 2.0, radius, start * turn - M_PI / 2.0,
            end * turn - M_PI / 2.0);
  cairo_stroke(cr);
  return FALSE;
}

}  // namespace

GtkWidget* CircularProgressIndicator::create(int side, double strokeWidth) {
  GtkWidget* widget = gtk_drawing_area_new();
  gtk_widget_set_size_request(widget, side, side);
  gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "progress-indicator");
  g_object_set_data_full(G_OBJECT(widget), kStrokeKey, new double(strokeWidth),
                         [](gpointer data) { delete static_cast<double*>(data); });
  g_signal_connect(widget, "map", G_CALLBACK(onMap), nullptr);
  g_signal_connect(widget, "unmap", G_CALLBACK(onUnmap), nullptr);
  g_signal_connect(widget, "draw", G_CALLBACK(onDraw), nullptr);
  atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_PROGRESS_BAR);
  return widget;
}

}  // namespace pellora
