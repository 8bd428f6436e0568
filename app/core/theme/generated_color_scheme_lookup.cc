/*
 * Searches the generated table for an exact match of seed and brightness, and throws instead of
 * falling back to another scheme.
 */
#include "core/theme/generated_color_schemes.h"

#include <fmt/format.h>

#include <stdexcept>

namespace pellora {

const ColorScheme& generatedColorScheme(Argb seed, bool isDark) {
  for (const auto& entry : generatedColorSchemes) {
    // The entry is bound by reference, so the returned scheme is the table's own.
    if (entry.seed == seed && entry.isDark == isDark) return entry.scheme;
  }
  throw std::out_of_range(fmt::format("no generated {} scheme for seed {:08X}: run tools/colors",
                                      isDark ? "dark" : "light", seed));
}

}  // namespace pellora
