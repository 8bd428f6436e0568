#pragma once

#include <optional>
#include <string_view>

namespace pellora {

// The colour palettes, in the order the settings screen shows their swatches. Stored by name.
enum class AppPalette { warm, blue, green };

constexpr std::string_view appPaletteName(AppPalette palette) {
  switch (palette) {
    case AppPalette::warm:
      return "warm";
    case AppPalette::blue:
      return "blue";
    case AppPalette::green:
      return "green";
  }
  return "blue";
}

// The palette whose name is exactly `name` (case and blanks count); none for anything else.
constexpr std::optional<AppPalette> appPaletteFromName(std::string_view name) {
  for (const auto palette : {AppPalette::warm, AppPalette::blue, AppPalette::green}) {
    if (appPaletteName(palette) == name) return palette;
  }
  return std::nullopt;
}

}  // namespace pellora
