#pragma once

#include <optional>
#include <string_view>

namespace pellora {

// How bright the board is: follow the desktop, or always light or dark. Stored by name.
enum class ThemeMode { system, light, dark };

constexpr std::string_view themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return "system";
    case ThemeMode::light:
      return "light";
    case ThemeMode::dark:
      return "dark";
  }
  return "system";
}

// The mode whose name is exactly `name` (case and blanks count); none for anything else.
constexpr std::optional<ThemeMode> themeModeFromName(std::string_view name) {
  for (const auto mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
    if (themeModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

}  // namespace pellora
