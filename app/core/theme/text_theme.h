#pragma once

#include "core/theme/argb.h"

namespace pellora {

// One role of the type scale. Lengths are logical pixels; lineHeight is the height of a line,
// not a factor of the size. The theme CSS draws the role's labels in `color`, and plain labels
// in body medium's.
struct TextStyle {
  double fontSize;
  double lineHeight;
  int fontWeight;
  double letterSpacing;
  Argb color;

  bool operator==(const TextStyle&) const = default;
};

// The fifteen roles of the Material Design 2021 type scale.
struct TextTheme {
  TextStyle displayLarge;
  TextStyle displayMedium;
  TextStyle displaySmall;
  TextStyle headlineLarge;
  TextStyle headlineMedium;
  TextStyle headlineSmall;
  TextStyle titleLarge;
  TextStyle titleMedium;
  TextStyle titleSmall;
  TextStyle bodyLarge;
  TextStyle bodyMedium;
  TextStyle bodySmall;
  TextStyle labelLarge;
  TextStyle labelMedium;
  TextStyle labelSmall;

  // The Material Design 2021 type scale (Roboto) with every role drawn in color.
  static TextTheme material2021(Argb color);

  bool operator==(const TextTheme&) const = default;
};

}  // namespace pellora
