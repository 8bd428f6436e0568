#pragma once

#include "qr/qr_code.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <string_view>

namespace pellora::qr {

// Paints a QR code `side` logical pixels square: a white square with a quiet margin of `margin`
// around black modules. Module edges fall on whole pixels (antialiasing off), so neighbouring
// modules abut and a scanner sees clean edges. A null code paints nothing at all.
void paintQrCode(cairo_t* cr, const QrCode* code, double side, double margin);

// QrCodeView: a widget that shows the QR code of a text, `side` logical pixels square, centred in
// its allocation. The drawing is kept as a surface and only composited on a redraw; it is made
// again when the text or the scale factor changes. A text that no QR version can hold shows
// nothing.
class QrCodeView {
 public:
  static GtkWidget* create(int side, int margin);

  // Encodes text (level L, smallest version); the same text again changes nothing.
  static void setText(GtkWidget* view, std::string_view text);
  // How opaque the whole code is drawn, 0 to 1.
  static void setOpacity(GtkWidget* view, double opacity);

  static bool hasCode(GtkWidget* view);
  static double opacity(GtkWidget* view);
};

}  // namespace pellora::qr
