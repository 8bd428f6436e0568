#pragma once

#include "core/theme/argb.h"

namespace pellora {

struct Theme;

// The colour of a raised surface in Material Design 3: its tint laid over it, the more the
// higher it stands (none at elevation 0, 5 % at 1, 8 % at 3, 11 % at 6, 12 % at 8, 14 % at 12
// and above, straight lines between). A transparent tint leaves the surface as it is, and so
// does a theme of an earlier design generation, which raises surfaces by their shadow alone.
Argb tintedSurface(const Theme& theme, Argb surface, Argb tint, double elevation);

}  // namespace pellora
