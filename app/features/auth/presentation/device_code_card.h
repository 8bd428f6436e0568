#pragma once

#include "async/date_time.h"
#include "core/theme/text_theme.h"
#include "features/auth/domain/device_authorization.h"
#include "l10n/app_localizations.h"

#include <gtk/gtk.h>

#include <memory>

namespace pellora {

// DeviceCodeCard: the card that asks for approval of a sign-in on another device, drawn from two
// inputs alone: the authorization on display and the screen's current time. It shows the QR
// code of the complete verification address (or of the plain one), the address and the user
// code as selectable text, and then either the countdown with "Waiting for approval..." or,
// once the remaining time is below zero, "The code has expired" over a dimmed QR code.
//
// Parts a test may look for, by widget name: "qr-code", "verification-uri", "user-code",
// "waiting-for-approval", "countdown", "code-expired".
class DeviceCodeCard {
 public:
  static constexpr int qrCodeSide = 220;
  static constexpr int qrCodeQuietMargin = 10;
  static constexpr double expiredQrCodeOpacity = 0.25;

  static GtkWidget* create(std::shared_ptr<const AppLocalizations> localizations,
                           const TextTheme& textTheme, const DeviceAuthorization& authorization,
                           async::DateTime now);
  // Shows new inputs in place; widgets whose content stays the same are not touched.
  static void update(GtkWidget* card, const DeviceAuthorization& authorization,
                     async::DateTime now);
};

}  // namespace pellora
