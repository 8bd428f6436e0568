#pragma once

#include "core/theme/app_palette.h"

#include <iosfwd>
#include <string>

namespace pellora {

// Text form of a palette: "AppPalette." followed by its name.
std::string toString(AppPalette palette);
std::ostream& operator<<(std::ostream& out, AppPalette palette);

}  // namespace pellora
