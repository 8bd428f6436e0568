// Feeds arbitrary text as SVG path data to the icon path reader and fills what it appended, as
// the icon masks do.
#include "core/icons/svg_path.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cairo_surface_t* const surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 48, 48);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 2, 2);
  pellora::icons::SvgPathError error;
  const bool wellFormed = pellora::icons::appendSvgPath(cr, text, &error);
  // Whatever was appended is a path cairo can fill; an error points into the data.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) __builtin_trap();
  if (!wellFormed && error.offset > size) __builtin_trap();
  cairo_fill(cr);
  cairo_destroy(cr);
  return 0;
}
