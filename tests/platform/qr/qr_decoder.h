#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace pellora::testing {

// The texts of every QR code that zbar finds in an image surface (ARGB32 or RGB24); transparent
// pixels count as white.
std::vector<std::string> decodeQrCodes(cairo_surface_t* image);

}  // namespace pellora::testing
