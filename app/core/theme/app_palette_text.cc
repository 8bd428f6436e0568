/*
 * Builds the text form once in toString; the stream operator reuses it, giving "AppPalette.warm"
 * either way.
 */
#include "core/theme/app_palette_text.h"

#include <ostream>

namespace pellora {

std::string toString(AppPalette palette) {
  return "AppPalette." + std::string(appPaletteName(palette));
}

std::ostream& operator<<(std::ostream& out, AppPalette palette) {
  return out << toString(palette);
}

}  // namespace pellora
