#pragma once

#include "async/date_time.h"
#include "core/theme/text_theme.h"
#include "l10n/app_localizations.h"

#include <gtk/gtk.h>

#include <optional>

namespace pellora {

// The board's compact notice that its feed is down: a cloud_off icon, "Connection lost.
// Reconnecting..." and below it the local time of the last update, in the scheme's
// error-container colours. Hidden until shown; while hidden it draws nothing.
class ConnectionNotice {
 public:
  // A new floating, hidden widget.
  static GtkWidget* create();
  // Fills in the texts and shows the notice; without `lastLive` (the feed was never live since
  // the board opened) only the first line shows. Screen readers read both lines as its name.
  static void show(GtkWidget* notice, const AppLocalizations& texts, const TextTheme& textTheme,
                   std::optional<async::DateTime> lastLive);
  static void hide(GtkWidget* notice);
  static bool isShown(GtkWidget* notice) { return gtk_widget_get_visible(notice); }
};

}  // namespace pellora
