#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/argb.h"

namespace pellora {

// The two swatch colours the settings screen shows for a palette: its seed and its tertiary.
Argb swatchPrimary(AppPalette palette);
Argb swatchTertiary(AppPalette palette);

}  // namespace pellora
