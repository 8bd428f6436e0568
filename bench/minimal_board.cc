// The smallest GTK 3 program that draws what the board's first frame shows (the two column
// titles, the divider, the two icon buttons on the light background) and says "first-frame"
// once that frame is painted. The start-up benchmark measures the board against it.
#include "minimal_window.h"

#include <gtk/gtk.h>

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

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
  return pellora::bench::runMinimalWindow(area, pellora::bench::skipFrameSyncWithoutWindowManager);
}
