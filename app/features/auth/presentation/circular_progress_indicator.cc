#include "features/auth/presentation/circular_progress_indicator.h"

#include "async/clock.h"
#include "view/curves.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
// Frame clock ticks come at the display's rate, a little early or late: a frame is due once the
// clock has moved a frame period less half a display frame since the one on screen, so the
// rhythm holds (every other tick for 1/30 s).
constexpr async::Duration kTickSlack = kDisplayFrame / 2;

struct State {
  double strokeWidth = 0;
  async::Duration framePeriod{};
  guint tick = 0;
  // The program's clock (elapsed time) when the arc on screen was drawn.
  async::Duration drawnAt{};
};

State& stateOf(GtkWidget* widget) {
  return *static_cast<State*>(g_object_get_data(G_OBJECT(widget), kStateKey));
}

// A frame is drawn only once the clock has moved far enough for the next step of the arc: a
// tick in between (and every tick while a test's clock stands still) queues nothing.
gboolean onTick(GtkWidget* widget, GdkFrameClock*, gpointer) {
  const State& state = stateOf(widget);
  if (async::clock().elapsed() - state.drawnAt >= state.framePeriod - kTickSlack) {
    gtk_widget_queue_draw(widget);  // its own square: it has no window of its own
  }
  return G_SOURCE_CONTINUE;
}

void onMap(GtkWidget* widget) {
  stateOf(widget).tick = gtk_widget_add_tick_callback(widget, onTick, nullptr, nullptr);
}

void onUnmap(GtkWidget* widget) {
  State& state = stateOf(widget);
  if (state.tick) gtk_widget_remove_tick_callback(widget, std::exchange(state.tick, 0));
}

gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  State& state = stateOf(widget);
  state.drawnAt = async::clock().elapsed();
  const double stroke = state.strokeWidth;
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

async::Duration CircularProgressIndicator::framePeriod(int side) {
  return std::max(kDisplayFrame, kDisplayFrame * kSideAtDisplayRate / std::max(side, 1));
}

GtkWidget* CircularProgressIndicator::create(int side, double strokeWidth) {
  GtkWidget* widget = gtk_drawing_area_new();
  gtk_widget_set_size_request(widget, side, side);
  gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "progress-indicator");
  g_object_set_data_full(G_OBJECT(widget), kStateKey, new State{strokeWidth, framePeriod(side)},
                         [](gpointer data) { delete static_cast<State*>(data); });
  g_signal_connect(widget, "map", G_CALLBACK(onMap), nullptr);
  g_signal_connect(widget, "unmap", G_CALLBACK(onUnmap), nullptr);
  g_signal_connect(widget, "draw", G_CALLBACK(onDraw), nullptr);
  atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_PROGRESS_BAR);
  return widget;
}

}  // namespace pellora
