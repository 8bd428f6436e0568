// The smallest GTK 3 program that draws what the board's first frame shows (the two column
// titles, the divider, the two icon buttons on the light background) and says "first-frame"
// once that frame is painted. The start-up benchmark measures the board against it.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 0.98, 0.97, 1.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.78, 0.77, 0.81);
  cairo_rectangle(cr, width / 2.0, 64, 1, height - 88);
  cairo_fill(cr);

  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold 16");
  pango_layout_set_font_description(layout, font);
  const struct {
    const char* text;
    double x;
    double y;
  } texts[] = {{"Preparing", 24, 64},
               {"Ready", width / 2.0 + 24, 64},
               {"\u2699", width - 48.0, 24},
               {"\u21E5", width - 96.0, 24}};
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
  for (const auto& text : texts) {
    pango_layout_set_text(layout, text.text, -1);
    cairo_move_to(cr, text.x, text.y);
    pango_cairo_show_layout(cr, layout);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  return FALSE;
}

void afterPaint(GdkFrameClock* clock, gpointer) {
  std::printf("first-frame\n");
  std::fflush(stdout);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterPaint), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_realize(window);
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(afterPaint),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
