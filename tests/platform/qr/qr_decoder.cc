/*
 * Reads the QR codes in a cairo image and returns their texts, so tests can check a drawing by
 * what a scanner would see. The picture is flattened to grey over white, handed to zbar with only
 * QR recognition enabled, and the symbols found are copied out.
 */
#include "qr_decoder.h"

#include <zbar.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pellora::testing {

// In C++ the zbar header puts its C interface in a namespace.
using namespace zbar;

std::vector<std::string> decodeQrCodes(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  // In the format without alpha the top byte is undefined, so such pixels are taken as opaque.
  const bool hasAlpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(image);

  // Grey levels for zbar's Y800 format; zbar frees the buffer with the image.
  auto* grey = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width * height)));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      const int a = hasAlpha ? int(p >> 24) : 255;
      // Premultiplied: composite over white by adding what the alpha leaves uncovered.
      const int luma =
          (299 * int((p >> 16) & 0xFF) + 587 * int((p >> 8) & 0xFF) + 114 * int(p & 0xFF)) / 1000 +
          (255 - a);
      // Transparent black gives 0 + 255, which is white, and half-covered black (alpha 128) gives
      // 127. The limit keeps a sum above 255 from wrapping round to dark.
      grey[y * width + x] = static_cast<unsigned char>(luma > 255 ? 255 : luma);
    }
  }

  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // Switches off every symbology first and then QR alone back on. In the reverse order nothing
  // would be enabled.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* frame = zbar_image_create();
  zbar_image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(frame, static_cast<unsigned>(width), static_cast<unsigned>(height));
  zbar_image_set_data(frame, grey, static_cast<unsigned long>(width * height),
                      zbar_image_free_data);

  std::vector<std::string> texts;
  zbar_scan_image(scanner, frame);
  for (const zbar_symbol_t* symbol = zbar_image_first_symbol(frame); symbol;
       symbol = zbar_symbol_next(symbol)) {
    // Copies by explicit length, so the text does not depend on a terminating zero and outlives
    // the frame that owns the symbols. If nothing is found, the list stays empty.
    texts.emplace_back(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
  }
  zbar_image_destroy(frame);
  zbar_image_scanner_destroy(scanner);
  return texts;
}

}  // namespace pellora::testing
