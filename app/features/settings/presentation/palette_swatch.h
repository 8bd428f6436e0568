#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/argb.h"
#include "core/theme/theme.h"

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

namespace pellora {

namespace detail {

// PaletteSwatch: the tappable tile of one palette on the settings screen. A button (so clicks,
// Enter and Space, focus and accessibility come from GTK) that paints its own tile: a rounded
// rectangle filled with the scheme's primary container colour and edged 2 wide in primary when
// selected, surface and a 1-wide outline-variant edge otherwise. Inside: the palette's gradient
// circle, with a white check mark when selected, and its label, heavier and in on-primary-container
// when selected. Hover, focus and press show as the ink of every pressable control
// (view::InkResponse) in the swatch's foreground.
class PaletteSwatch {
 public:
  static constexpr std::chrono::milliseconds selectionDuration{180};
  static constexpr double cornerRadius = 20;
  static constexpr int circleSize = 44;
  static constexpr int checkSize = 22;

  // The tile as painted at one moment.
  struct TileLook {
    Argb fill;
    Argb border;
    double borderWidth;

    bool operator==(const TileLook&) const = default;
  };

  static GType type();

  // onTap runs on every activation, also of the selected swatch.
  static GtkWidget* create(AppPalette palette, const std::string& label, bool selected,
                           const Theme& theme, std::function<void()> onTap);

  // Fill and border move to the new state over selectionDuration while the swatch is on screen.
  static void setSelected(GtkWidget* swatch, bool selected);
  // Colours follow a theme change like the CSS of the standard widgets.
  static void setTheme(GtkWidget* swatch, const Theme& theme);

  static AppPalette palette(GtkWidget* swatch);
  static bool isSelected(GtkWidget* swatch);
  // The tile as it is painted now (mid-animation during a change).
  static TileLook shownLook(GtkWidget* swatch);
  static bool isAnimating(GtkWidget* swatch);
};

}  // namespace detail

}  // namespace pellora
