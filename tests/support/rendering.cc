#include "rendering.h"

namespace pellora::testing {

std::uint32_t pixelAt(cairo_surface_t* image, int x, int y) {
  const auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

bool writePng(cairo_surface_t* image, const std::string& path) {
  return cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Rendering::Rendering(GtkWidget* widget, cairo_format_t format)
    : surface_(cairo_image_surface_create(format, gtk_widget_get_allocated_width(widget),
                                          gtk_widget_get_allocated_height(widget))) {
  cairo_t* cr = cairo_create(surface_);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
}

Rendering::~Rendering() {
  cairo_surface_destroy(surface_);
}

}  // namespace pellora::testing
