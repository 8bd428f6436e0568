/*
 * Draws a GTK widget into an image in memory, reads single pixels from it and saves all or an
 * enlarged part as PNG.
 */
#include "rendering.h"

namespace pellora::testing {

std::uint32_t pixelAt(cairo_surface_t* image, int x, int y) {
  // The stride is in bytes, so the row is found before the cast: with stride 400, pixel (3, 2)
  // lies at byte 812. Needs a format of 32 bits per pixel and a point inside the image.
  const auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

bool writePng(cairo_surface_t* image, const std::string& path) {
  return cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool writeEnlargedPng(cairo_surface_t* image, int x, int y, int width, int height,
                      const std::string& path) {
  cairo_surface_t* closeUp = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * width, 2 * height);
  cairo_t* cr = cairo_create(closeUp);
  cairo_scale(cr, 2, 2);
  cairo_set_source_surface(cr, image, -x, -y);
  // Belongs to the source just set, so it comes after it. Each pixel becomes a sharp 2 by 2 block.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool written = writePng(closeUp, path);
  cairo_surface_destroy(closeUp);
  return written;
}

Rendering::Rendering(GtkWidget* widget, cairo_format_t format)
    : surface_(cairo_image_surface_create(format, gtk_widget_get_allocated_width(widget),
                                          gtk_widget_get_allocated_height(widget))) {
  cairo_t* cr = cairo_create(surface_);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  // Completes pending drawing before pixelAt() reads memory directly.
  cairo_surface_flush(surface_);
}

Rendering::~Rendering() {
  cairo_surface_destroy(surface_);
}

}  // namespace pellora::testing
