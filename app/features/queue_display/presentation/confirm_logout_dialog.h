#pragma once

#include "async/task.h"
#include "core/theme/text_theme.h"

#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace pellora {

struct ConfirmDialogTexts {
  std::string title;
  std::string message;
  std::string cancel;
  std::string confirm;
};

// A confirmation dialog as a modal layer inside the window rather than a window of its own (that
// gives rounded corners without a compositor and a real "click beside"): a scrim over everything
// in the host, the overlay layers included, and centred on it a card (the theme's `.dialog`:
// radius 24 on white or the dark surface) with a title, a message, a text button that cancels and
// a filled button that confirms. Keyboard focus stays inside the card while it is open. To
// assistive technologies it is a modal dialog named by its title, and nothing beneath it can be
// pressed while it is there.
//
// Scrim and card fade in together over fadeDuration along Curves::easeOut, and once answered
// fade out the same way backwards. The layer is there, modal, from the first frame of the fade in
// until the fade out ends; the answer counts at once.
class ConfirmLogoutDialog {
 public:
  static constexpr std::chrono::milliseconds fadeDuration{150};

  // Opens the dialog on top of host (a GtkOverlay) and completes once it closes: true only for
  // the confirm button; the cancel button, Escape, a click on the scrim, and the host going away
  // all answer false.
  static async::Task<bool> show(GtkWidget* host, ConfirmDialogTexts texts, TextTheme textTheme);

  // The open dialog's layer (the scrim) on host, or null; null too once answered, while it fades
  // out.
  static GtkWidget* layerOf(GtkWidget* host);
  // The card inside a layer.
  static GtkWidget* cardOf(GtkWidget* layer);
};

}  // namespace pellora
