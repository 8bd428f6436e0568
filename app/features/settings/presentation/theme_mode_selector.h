#pragma once

#include "core/settings/theme_mode.h"
#include "core/theme/text_theme.h"
#include "l10n/app_localizations.h"

#include <gtk/gtk.h>

#include <functional>

namespace pellora {

// The segmented button of the theme mode (a SegmentedButton): system, light and dark, each with
// its icon and label. A press reports the segment's mode; what is shown changes only through
// setSelected, so the screen keeps showing the controller's state.
class ThemeModeSelector {
 public:
  static GtkWidget* create(const AppLocalizations& texts, const TextTheme& textTheme,
                           ThemeMode selected, std::function<void(ThemeMode)> onSelected);

  static void setSelected(GtkWidget* selector, ThemeMode mode);
  static ThemeMode selected(GtkWidget* selector);
  // The toggle button of a segment.
  static GtkWidget* segment(GtkWidget* selector, ThemeMode mode);
};

}  // namespace pellora
