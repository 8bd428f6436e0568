#include "features/auth/presentation/circular_progress_indicator.h"

#include "async/clock.h"
#include "view/curves.h"

#include <algorithm>
#include <cmath>

namespace pellora {
namespace {

constexpr const char* kStateKey = "pellora-progress-indicator";
// One grow-and-shrink of the arc, and one full turn of the whole indicator.
constexpr double kCycleMilliseconds = 1333.0;
constexpr double kTurnMilliseconds = 2222.0;
// The longest arc, and the shortest one, as shares of the circle.
constexpr double kLongestArc = 0.75;
constexpr double kShortestArc = 0.02;

// At 36 pixels and 60 frames a second the arc's ends step at most about 6 pixels from one frame
// to the next (2.6 on average); framePeriod keeps those steps at every size.
constexpr async::Duration kDisplayFrame{16'667};
constexpr int kSideAtDisplayRate = 36;

struct State {
  double strokeWidth = 0;
  async::Duration framePeriod{};
  // Asks for the next frame. A timer of the program's clock rather than a tick callback of the
  // frame clock: a tick callback keeps the frame clock cycling on every display frame, which
  // costs about as much as drawing the arc when the indicator wants every other frame or fewer.
  async::PeriodicTimer frames;
};

State& stateOf(GtkWidget* widget) {
  return *static_cast<State*>(g_object_get_data(G_OBJECT(widget), kStateKey));
}

void onMap(GtkWidget* widget) {
  // Its own square only: it has no window of its own. The timer goes with the state when the
  // widget is destroyed, so it never outlives the widget.
  State& state = stateOf(widget);
  state.frames =
      async::PeriodicTimer::every(state.framePeriod, [widget] { gtk_widget_queue_draw(widget); });
}

void onUnmap(GtkWidget* widget) {
  stateOf(widget).frames.cancel();
}

struct Arc {
  double start;  // in turns, clockwise from the top
  double end;
};

// The head runs ahead in the first half of a cycle, the tail catches up in the second; every
// cycle starts where the previous one ended, so the arc never jumps.
Arc growingArc(double ms) {
  const double cycles = ms / kCycleMilliseconds;
  const double phase = cycles - std::floor(cycles);
  const auto& curve = view::Curves::fastOutSlowIn;
  const double head = curve.transform(std::min(1.0, phase * 2.0)) * kLongestArc;
  const double tail = curve.transform(std::max(0.0, phase * 2.0 - 1.0)) * kLongestArc;
  const double base = std::floor(cycles) * kLongestArc + ms / kTurnMilliseconds;
  const double start = base + tail;
  return {start, std::max(base + head, start + kShortestArc)};
}

gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  const double stroke = stateOf(widget).strokeWidth;
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const double radius = (std::min(width, height) - stroke) / 2.0;
  if (radius <= 0) return FALSE;

  const double ms = async::clock().now().microsecondsSinceEpoch() / 1000.0;
  const auto [start, end] = growingArc(ms);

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

async::Duration CircularProgressIndicator::framePeriod(int side) {
  return std::max(kDisplayFrame, kDisplayFrame * kSideAtDisplayRate / std::max(side, 1));
}

GtkWidget* CircularProgressIndicator::create(int side, double strokeWidth) {
  GtkWidget* widget = gtk_drawing_area_new();
  gtk_widget_set_size_request(widget, side, side);
  gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "progress-indicator");
  g_object_set_data_full(G_OBJECT(widget), kStateKey, new State{strokeWidth, framePeriod(side), {}},
                         [](gpointer data) { delete static_cast<State*>(data); });
  g_signal_connect(widget, "map", G_CALLBACK(onMap), nullptr);
  g_signal_connect(widget, "unmap", G_CALLBACK(onUnmap), nullptr);
  g_signal_connect(widget, "draw", G_CALLBACK(onDraw), nullptr);
  atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_PROGRESS_BAR);
  return widget;
}

}  // namespace pellora
