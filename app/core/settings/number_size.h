#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace pellora {

// How large the board draws its numbers, for rooms where they are read from afar. Stored by name.
enum class NumberSize { normal, large, extraLarge };

struct NumberSizeChoice {
  using Value = NumberSize;
  static constexpr std::string_view key = "settings_number_size";
  static constexpr Value defaultValue = NumberSize::normal;
  static constexpr std::array<std::pair<Value, std::string_view>, 3> names{{
      {NumberSize::normal, "normal"},
      {NumberSize::large, "large"},
      {NumberSize::extraLarge, "extra_large"},
  }};
};

// What the board's tiles, spacing, headings and overlay texts are multiplied by.
constexpr double numberSizeScale(NumberSize size) {
  switch (size) {
    case NumberSize::normal:
      return 1.0;
    case NumberSize::large:
      return 1.5;
    case NumberSize::extraLarge:
      return 2.0;
  }
  return 1.0;
}

}  // namespace pellora
