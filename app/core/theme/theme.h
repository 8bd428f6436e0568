#pragma once

#include "core/theme/argb.h"
#include "core/theme/color_scheme.h"
#include "core/theme/text_theme.h"

namespace pellora {

enum class Brightness { light, dark };

// The touch feedback of buttons and tappable surfaces.
enum class InkSplash { sparkle };

// How one screen replaces another when the route changes.
enum class PageTransition { fadeForwards };

// Borders of cards and outlined buttons are drawn inside the edge, as CSS borders are. A card or
// dialog is drawn in its colour with its surface tint laid over it for its elevation
// (tintedSurface).
struct CardStyle {
  Argb color;
  Argb shadowColor;
  Argb surfaceTintColor;
  double elevation;
  double cornerRadius;
  double borderWidth;
  Argb borderColor;

  bool operator==(const CardStyle&) const = default;
};

struct FilledButtonStyle {
  Argb backgroundColor;
  Argb foregroundColor;
  double cornerRadius;

  bool operator==(const FilledButtonStyle&) const = default;
};

struct OutlinedButtonStyle {
  Argb foregroundColor;
  double cornerRadius;
  double borderWidth;
  Argb borderColor;

  bool operator==(const OutlinedButtonStyle&) const = default;
};

struct IconButtonStyle {
  Argb foregroundColor;

  bool operator==(const IconButtonStyle&) const = default;
};

struct ProgressIndicatorStyle {
  Argb color;

  bool operator==(const ProgressIndicatorStyle&) const = default;
};

struct DialogStyle {
  Argb backgroundColor;
  Argb surfaceTintColor;
  double elevation;
  double cornerRadius;

  bool operator==(const DialogStyle&) const = default;
};

// The complete look of the program in one brightness: what custom-drawn widgets read and what
// the GTK CSS of standard widgets is generated from (themeCss). Lengths are logical pixels.
struct Theme {
  // The design generation: Material Design 3 raises surfaces with their tint as well as their
  // shadow (tintedSurface); an earlier generation by the shadow alone.
  bool useMaterial3;
  Brightness brightness;
  ColorScheme colorScheme;
  Argb pageBackground;
  CardStyle card;
  FilledButtonStyle filledButton;
  OutlinedButtonStyle outlinedButton;
  IconButtonStyle iconButton;
  ProgressIndicatorStyle progressIndicator;
  DialogStyle dialog;
  InkSplash inkSplash;
  PageTransition pageTransition;
  TextTheme textTheme;

  bool isDark() const { return brightness == Brightness::dark; }

  bool operator==(const Theme&) const = default;
};

}  // namespace pellora
