#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string_view>

namespace pellora::icons {

// The Material icons the screens use. settings is the outlined style; the others are the
// standard (filled) style.
enum class Icon {
  settings,
  logout,
  arrowBack,
  check,
  errorOutline,
  brightnessAuto,
  lightMode,
  darkMode,
  cloudOff,
  volumeOff,
  notifications,
  recordVoiceOver,
};

inline constexpr std::array allIcons = {
    Icon::settings,     Icon::logout,         Icon::arrowBack,     Icon::check,
    Icon::errorOutline, Icon::brightnessAuto, Icon::lightMode,     Icon::darkMode,
    Icon::cloudOff,     Icon::volumeOff,      Icon::notifications, Icon::recordVoiceOver,
};

// The icon's file name in the resource bundle ("arrow_back.svg").
std::string_view fileNameOf(Icon icon);

// A new floating widget, pixelSize square, that draws the icon in its CSS `color`, so it follows
// its parent (an icon button's foreground, a theme change's transition) like a label does. Its
// CSS node is "image".
GtkWidget* createIcon(Icon icon, int pixelSize);

}  // namespace pellora::icons
