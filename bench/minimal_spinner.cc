// The smallest GTK 3 program that animates what the sign-in screen animates while it waits: an
// 18 px arc with a 2 px stroke, redrawn from a timer every 33 ms (30 frames a second, as the
// device code card's indicator), in a window the size of the screen. The sign-in benchmark measures
// it beside the board: what GTK 3 and the display server cost for those frames alone. Says
// "first-frame" once its first frame is painted.
//
//   pellora_bench_minimal_spinner [FRAME-PERIOD-MS]   (default 33)
#include "minimal_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kSide = 18;
constexpr double kStroke = 2;

gboolean nextFrame(gpointer widget) {
  gtk_widget_queue_draw(static_cast<GtkWidget*>(widget));
  return G_SOURCE_CONTINUE;
}

gboolean draw(GtkWidget*, cairo_t* cr, gpointer) {
  const double turns = static_cast<double>(g_get_monotonic_time()) / 4e6;
  const double start = 2 * M_PI * (turns - std::floor(turns));
  cairo_set_source_rgb(cr, 0.25, 0.35, 0.75);
  cairo_set_line_width(cr, kStroke);
  cairo_arc(cr, kSide / 2.0, kSide / 2.0, (kSide - kStroke) / 2, start, start + 0.6 * M_PI);
  cairo_stroke(cr);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const guint framePeriodMs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 33;
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, kSide, kSide);
  gtk_widget_set_halign(area, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(area, GTK_ALIGN_CENTER);
  g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
  g_timeout_add(framePeriodMs, nextFrame, area);
  return pellora::bench::runMinimalWindow(area, pellora::bench::skipFrameSyncWithoutWindowManager);
}
