/*
 * Carries a whole colour scheme as a plain value that is copied and compared as one. AppTheme
 * copies a generated scheme, puts the palette's tertiary in it, and takes the button, icon,
 * progress and text colours from that copy.
 */
#pragma once

#include "core/theme/argb.h"

namespace pellora {

// Every role of a Material 3 colour scheme. The member order is the generator's
// (tools/colors/generate.mjs): the generated table fills it with designated initializers.
struct ColorScheme {
  // C++ accepts designated initializers only in declaration order, so moving a member here without
  // the generator stops the table from compiling.
  Argb primary;
  Argb onPrimary;
  Argb primaryContainer;
  Argb onPrimaryContainer;
  Argb primaryFixed;
  Argb primaryFixedDim;
  Argb onPrimaryFixed;
  Argb onPrimaryFixedVariant;
  Argb secondary;
  Argb onSecondary;
  Argb secondaryContainer;
  Argb onSecondaryContainer;
  Argb secondaryFixed;
  Argb secondaryFixedDim;
  Argb onSecondaryFixed;
  Argb onSecondaryFixedVariant;
  Argb tertiary;
  Argb onTertiary;
  Argb tertiaryContainer;
  Argb onTertiaryContainer;
  Argb tertiaryFixed;
  Argb tertiaryFixedDim;
  Argb onTertiaryFixed;
  Argb onTertiaryFixedVariant;
  Argb error;
  Argb onError;
  Argb errorContainer;
  Argb onErrorContainer;
  Argb surface;
  Argb onSurface;
  Argb surfaceDim;
  Argb surfaceBright;
  Argb surfaceContainerLowest;
  Argb surfaceContainerLow;
  Argb surfaceContainer;
  Argb surfaceContainerHigh;
  Argb surfaceContainerHighest;
  Argb surfaceVariant;
  Argb onSurfaceVariant;
  Argb background;
  Argb onBackground;
  Argb outline;
  Argb outlineVariant;
  Argb shadow;
  Argb scrim;
  Argb inverseSurface;
  Argb inverseOnSurface;
  Argb inversePrimary;
  Argb surfaceTint;

  // Comparing themes includes this comparison, and CurrentTheme::set relies on it to skip a theme
  // that changes nothing.
  bool operator==(const ColorScheme&) const = default;
};

}  // namespace pellora
