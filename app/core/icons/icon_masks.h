#pragma once

#include "core/icons/icons.h"

#include <cairo.h>

namespace pellora::icons {

// The icon rendered at pixelSize logical pixels for a display scale, as a surface whose alpha is
// the icon's shape (its device scale set, so it is pixelSize logical pixels wide). Rendered once
// per (icon, size, scale) and kept for the process: a few small surfaces. Borrowed: do not
// destroy it. Null, after one warning, when the icon cannot be rendered (its resource or path
// data is missing, or the size is beyond cairo's images). Malformed path data is drawn up to the
// error, after one warning.
cairo_surface_t* iconMask(Icon icon, int pixelSize, int scale);

}  // namespace pellora::icons
