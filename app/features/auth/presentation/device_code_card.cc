/*
 * Builds a card of GTK widgets for one device authorization and refreshes it in place. create()
 * lays out all the widgets once, those for a running code and those for an expired one, and leaves
 * the changing content to update(), which it calls before returning. The pointers update() needs
 * travel with the card as object data, so callers hold nothing but the card widget. Neither method
 * reads a clock: the time is passed in.
 */
#include "features/auth/presentation/device_code_card.h"

#include "core/theme/text_role.h"
#include "features/auth/presentation/circular_progress_indicator.h"
#include "l10n/remaining_time.h"
#include "qr/qr_code_view.h"

#include <chrono>
#include <cstring>
#include <string>

namespace pellora {
namespace {

constexpr const char* kPartsKey = "pellora-device-code-card";

// Lives as long as the card's object data. The widget pointers are plain borrowed ones: the
// widgets belong to the card's own tree.
struct Parts {
  std::shared_ptr<const AppLocalizations> localizations;
  GtkWidget* qrCode = nullptr;
  GtkWidget* verificationUri = nullptr;
  GtkWidget* userCode = nullptr;
  GtkWidget* waiting = nullptr;  // indicator, "Waiting for approval..." and the countdown
  GtkWidget* countdown = nullptr;
  GtkWidget* expired = nullptr;
};

// Works only on a card made by create(); on another widget the lookup gives null, which is
// dereferenced here.
Parts& partsOf(GtkWidget* card) {
  return *static_cast<Parts*>(g_object_get_data(G_OBJECT(card), kPartsKey));
}

// Adds one attribute to those the label already has, replacing one of the same type. The list from
// the label is borrowed, so a copy is changed. The attribute passes to that list, while the label
// takes its own reference, which is why the copy is released at the end. A new Pango attribute
// spans the whole text by default, so it also holds for text set later.
void changeAttribute(GtkWidget* label, PangoAttribute* attribute) {
  PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(label));
  attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
  pango_attr_list_change(attributes, attribute);
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

GtkWidget* centredLabel(const std::string& text, TextRole role, const TextTheme& textTheme) {
  GtkWidget* label = gtk_label_new(text.c_str());
  applyTextRole(GTK_LABEL(label), role, textTheme);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Wide enough for every text on one line; the column's limit wraps the rest.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 64);
  // Addresses have no blanks to break at.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(label), 0.5);
  return label;
}

// Can be selected and copied. A selectable label that takes focus selects all of itself, which
// would mark the address the moment the card appears.
GtkWidget* selectableLabel(TextRole role, const TextTheme& textTheme) {
  GtkWidget* label = centredLabel("", role, textTheme);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_set_can_focus(label, FALSE);
  return label;
}

// Leaves equal text alone, because setting a label's text clears its selection: with a refresh
// every second the user could otherwise not keep the address or the code marked for copying.
void setText(GtkWidget* label, const std::string& text) {
  if (text != gtk_label_get_text(GTK_LABEL(label)))
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

void setMargins(GtkWidget* widget, int top, int bottom) {
  gtk_widget_set_margin_top(widget, top);
  gtk_widget_set_margin_bottom(widget, bottom);
}

}  // namespace

GtkWidget* DeviceCodeCard::create(std::shared_ptr<const AppLocalizations> localizations,
                                  const TextTheme& textTheme,
                                  const DeviceAuthorization& authorization, async::DateTime now) {
  // Bound before the pointer is moved away on the next line. The reference stays good because
  // Parts then keeps the same object alive.
  const AppLocalizations& l10n = *localizations;
  auto* parts = new Parts{std::move(localizations)};

  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_name(card, "device-code-card");
  gtk_style_context_add_class(gtk_widget_get_style_context(card), "card");
  gtk_style_context_add_class(gtk_widget_get_style_context(card), "device-code-card");
  // From here the card owns Parts and deletes it along with its object data.
  g_object_set_data_full(G_OBJECT(card), kPartsKey, parts,
                         [](gpointer data) { delete static_cast<Parts*>(data); });
  const auto add = [card](GtkWidget* child) {
    gtk_box_pack_start(GTK_BOX(card), child, FALSE, FALSE, 0);
    return child;
  };

  add(centredLabel(l10n.scanQrCodePrompt(), TextRole::bodyMedium, textTheme));

  parts->qrCode = add(qr::QrCodeView::create(qrCodeSide, qrCodeQuietMargin));
  gtk_widget_set_name(parts->qrCode, "qr-code");
  gtk_widget_set_halign(parts->qrCode, GTK_ALIGN_CENTER);
  setMargins(parts->qrCode, 16, 16);

  add(centredLabel(l10n.openAddressPrompt(), TextRole::bodyMedium, textTheme));
  parts->verificationUri = add(selectableLabel(TextRole::bodyLarge, textTheme));
  gtk_widget_set_name(parts->verificationUri, "verification-uri");
  changeAttribute(parts->verificationUri, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
  setMargins(parts->verificationUri, 4, 12);

  add(centredLabel(l10n.enterCodePrompt(), TextRole::bodyMedium, textTheme));
  parts->userCode = add(selectableLabel(TextRole::headlineSmall, textTheme));
  gtk_widget_set_name(parts->userCode, "user-code");
  changeAttribute(parts->userCode, pango_attr_weight_new(PANGO_WEIGHT_ULTRABOLD));
  // Pango counts in units of 1/PANGO_SCALE, with PANGO_SCALE being 1024, so this passes 4096 for a
  // spacing of 4.
  changeAttribute(parts->userCode, pango_attr_letter_spacing_new(4 * PANGO_SCALE));
  setMargins(parts->userCode, 4, 16);

  parts->expired = add(centredLabel(l10n.codeExpired(), TextRole::bodyLarge, textTheme));
  gtk_widget_set_name(parts->expired, "code-expired");
  gtk_style_context_add_class(gtk_widget_get_style_context(parts->expired), "error-colored");
  changeAttribute(parts->expired, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
  // Keeps the show_all on the card from revealing this label and the waiting box together;
  // update() shows exactly one of them.
  gtk_widget_set_no_show_all(parts->expired, TRUE);

  parts->waiting = add(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8));
  gtk_widget_set_no_show_all(parts->waiting, TRUE);
  GtkWidget* indicator = CircularProgressIndicator::create(18, 2);
  GtkWidget* waitingText = centredLabel(l10n.waitingForApproval(), TextRole::bodyMedium, textTheme);
  gtk_widget_set_name(waitingText, "waiting-for-approval");
  parts->countdown = centredLabel("", TextRole::bodySmall, textTheme);
  gtk_widget_set_name(parts->countdown, "countdown");
  for (GtkWidget* child : {indicator, waitingText, parts->countdown}) {
    gtk_box_pack_start(GTK_BOX(parts->waiting), child, FALSE, FALSE, 0);
    // Shown one by one, since show_all does not descend into a box marked no_show_all.
    gtk_widget_show(child);
  }

  gtk_widget_show_all(card);
  update(card, authorization, now);
  return card;
}

void DeviceCodeCard::update(GtkWidget* card, const DeviceAuthorization& authorization,
                            async::DateTime now) {
  Parts& parts = partsOf(card);
  // Signed: it turns negative once the expiry has passed.
  const async::Duration remaining = authorization.expiresAt() - now;
  // Exactly zero still counts: the code is valid up to and including its expiry.
  const bool isExpired = remaining < async::Duration::zero();

  qr::QrCodeView::setText(parts.qrCode, authorization.verificationUriComplete().value_or(
                                            authorization.verificationUri()));
  qr::QrCodeView::setOpacity(parts.qrCode, isExpired ? expiredQrCodeOpacity : 1.0);
  setText(parts.verificationUri, authorization.verificationUri());
  setText(parts.userCode, authorization.userCode());
  gtk_widget_set_visible(parts.expired, isExpired);
  gtk_widget_set_visible(parts.waiting, !isExpired);
  if (!isExpired) {
    // Cut down to whole seconds: 59.6 s left counts as 59, and during the last second the
    // countdown stands at 0 before the expired text replaces it. After expiry the old countdown
    // text stays in its hidden label.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining);
    setText(parts.countdown, parts.localizations->codeExpiresIn(formatRemainingTime(seconds)));
  }
}

}  // namespace pellora
