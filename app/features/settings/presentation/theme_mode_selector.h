#pragma once

#include "core/settings/theme_mode.h"
#include "core/theme/text_theme.h"
#include "l10n/app_localizations.h"

#include <gtk/gtk.h>

#include <functional>

namespace pellora {

// The segmented button of the theme mode: a box (style class "segmented") of three toggle
// buttons, system, light and dark, each with its icon and label, of equal width. Exactly the
// segment of the mode it was last given is shown selected, with a check mark in place of its
// icon. A press on a segment, the selected one included, reports that segment's mode; what is
// shown changes only through setSelected, so the screen keeps showing the controller's state.
class ThemeModeSelector {
 public:
  static constexpr int iconSize = 18;

  static GtkWidget* create(const AppLocalizations& texts, const TextTheme& textTheme,
                           ThemeMode selected, std::function<void(ThemeMode)> onSelected);

  static void setSelected(GtkWidget* selector, ThemeMode mode);
  static ThemeMode selected(GtkWidget* selector);
  // The toggle button of a segment.
  static GtkWidget* segment(GtkWidget* selector, ThemeMode mode);
};

}  // namespace pellora
