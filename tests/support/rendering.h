#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace pellora::testing {

// The pixel at (x, y) of an image as cairo stores it: premultiplied ARGB, the alpha byte
// meaningless in an RGB24 image.
std::uint32_t pixelAt(cairo_surface_t* image, int x, int y);
// Writes image as a PNG file (an RGB24 image as an opaque one); whether that worked.
bool writePng(cairo_surface_t* image, const std::string& path);
// Writes the area (x, y, width, height) of image as a PNG file at twice its size, each pixel a
// square of four, for a close-up of a small control; parts outside the image stay black.
bool writeEnlargedPng(cairo_surface_t* image, int x, int y, int width, int height,
                      const std::string& path);

// A widget drawn alone, with everything inside it, onto an image of its allocated size: a
// transparent one by default, an opaque one (CAIRO_FORMAT_RGB24) for a picture of a whole screen
// or window, as the screenshots in docs/screenshots are.
class Rendering {
 public:
  explicit Rendering(GtkWidget* widget, cairo_format_t format = CAIRO_FORMAT_ARGB32);
  Rendering(const Rendering&) = delete;
  Rendering& operator=(const Rendering&) = delete;
  ~Rendering();

  // Premultiplied ARGB of the pixel at (x, y).
  std::uint32_t pixel(int x, int y) const { return pixelAt(surface_, x, y); }
  int alpha(int x, int y) const { return static_cast<int>(pixel(x, y) >> 24); }
  cairo_surface_t* surface() const { return surface_; }
  bool writePng(const std::string& path) const { return testing::writePng(surface_, path); }

 private:
  cairo_surface_t* surface_;
};

}  // namespace pellora::testing
