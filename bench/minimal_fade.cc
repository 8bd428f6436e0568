// The smallest GTK 3 program that does what the "Ready!" overlay's fade costs at the least: one
// full-window image, drawn once and kept in the display server as the overlay keeps its gradient,
// faded in over a plain background for 350 ms, a frame at each tick of GTK's frame clock (the rate
// the board animates at). The overlay benchmark measures the board against it at the same screen
// size. It fades again every 2 s, saying "fade N" on stdout as each fade starts, until it is
// ended; "first-frame" once its first frame is painted.
//
//   pellora_bench_minimal_fade [beneath]
// With "beneath", what is faded over is a second cached full-window image rather than a plain
// colour: what the board's fade would cost if it drew the board beneath from one snapshot.
#include "minimal_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr gint64 kFadeMicroseconds = 350'000;
constexpr guint kFadeEveryMs = 2000;

struct Fade {
  GtkWidget* area = nullptr;
  bool imageBeneath = false;
  cairo_surface_t* beneath = nullptr;
  cairo_surface_t* image = nullptr;
  int imageWidth = 0;
  int imageHeight = 0;
  gint64 started = 0;
  double opacity = 0;
  guint tick = 0;
  int count = 0;
};

// The overlay's kind of picture: a radial gradient across the whole window, kept in the display
// server.
cairo_surface_t* gradientImage(GtkWidget* area, int width, int height, double red) {
  cairo_surface_t* image = gdk_window_create_similar_surface(gtk_widget_get_window(area),
                                                             CAIRO_CONTENT_COLOR, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_pattern_t* pattern = cairo_pattern_create_radial(
      width / 2.0, height / 2.0, 0, width / 2.0, height / 2.0, 1.2 * std::min(width, height));
  cairo_pattern_add_color_stop_rgb(pattern, 0, red, 0.35, 0.6);
  cairo_pattern_add_color_stop_rgb(pattern, 1, 0.25, 0.35, 0.75);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  return image;
}

void drawImages(Fade& fade, int width, int height) {
  for (cairo_surface_t* image : {fade.image, fade.beneath}) {
    if (image) cairo_surface_destroy(image);
  }
  fade.image = gradientImage(fade.area, width, height, 0.55);
  fade.beneath = fade.imageBeneath ? gradientImage(fade.area, width, height, 0.95) : nullptr;
  fade.imageWidth = width;
  fade.imageHeight = height;
}

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto& fade = *static_cast<Fade*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (!fade.image || fade.imageWidth != width || fade.imageHeight != height) {
    drawImages(fade, width, height);
  }
  if (fade.beneath) {
    cairo_set_source_surface(cr, fade.beneath, 0, 0);
  } else {
    cairo_set_source_rgb(cr, 0.98, 0.97, 1.0);
  }
  cairo_paint(cr);
  if (fade.opacity <= 0) return FALSE;
  cairo_set_source_surface(cr, fade.image, 0, 0);
  cairo_paint_with_alpha(cr, fade.opacity);
  return FALSE;
}

gboolean step(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
  auto& fade = *static_cast<Fade*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (fade.started == 0) fade.started = now;
  fade.opacity = std::min(1.0, static_cast<double>(now - fade.started) / kFadeMicroseconds);
  gtk_widget_queue_draw(widget);
  if (fade.opacity < 1) return G_SOURCE_CONTINUE;
  fade.tick = 0;
  return G_SOURCE_REMOVE;
}

gboolean startFade(gpointer data) {
  auto& fade = *static_cast<Fade*>(data);
  if (fade.tick != 0) return G_SOURCE_CONTINUE;
  fade.opacity = 0;
  fade.started = 0;
  fade.tick = gtk_widget_add_tick_callback(fade.area, step, &fade, nullptr);
  std::printf("fade %d\n", ++fade.count);
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static Fade fade;
  fade.imageBeneath = argc > 1 && std::string(argv[1]) == "beneath";
  fade.area = gtk_drawing_area_new();
  g_signal_connect(fade.area, "draw", G_CALLBACK(draw), &fade);
  g_timeout_add(kFadeEveryMs, startFade, &fade);
  return pellora::bench::runMinimalWindow(fade.area,
                                          pellora::bench::skipFrameSyncWithoutWindowManager);
}
