#include "features/queue_display/presentation/connection_notice.h"

#include "core/icons/icons.h"
#include "core/theme/text_role.h"
#include "features/queue_display/presentation/board_style.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace pellora {
namespace {

constexpr char kTextKey[] = "pellora-notice-text";
constexpr int kIconSize = 20;

GtkLabel* textOf(GtkWidget* notice) {
  return GTK_LABEL(g_object_get_data(G_OBJECT(notice), kTextKey));
}

// The second line in the body-small role. One label for both lines: two labels in a box asked for
// more height than the buttons' row has, and the columns beneath moved down.
void styleSecondLine(GtkLabel* label, std::size_t start, const TextTheme& textTheme) {
  const TextStyle& style = textTheme.bodySmall;
  PangoAttrList* attributes = pango_attr_list_copy(gtk_label_get_attributes(label));
  const auto fromSecondLine = [start](PangoAttribute* attribute) {
    attribute->start_index = static_cast<guint>(start);
    return attribute;
  };
  pango_attr_list_insert(attributes, fromSecondLine(pango_attr_size_new_absolute(static_cast<int>(
                                         std::lround(style.fontSize * PANGO_SCALE)))));
  pango_attr_list_insert(
      attributes,
      fromSecondLine(pango_attr_weight_new(static_cast<PangoWeight>(style.fontWeight))));
  pango_attr_list_insert(attributes, fromSecondLine(pango_attr_letter_spacing_new(static_cast<int>(
                                         std::lround(style.letterSpacing * PANGO_SCALE)))));
  pango_attr_list_insert(attributes,
                         lineHeightAttribute(style.lineHeight, static_cast<guint>(start)));
  gtk_label_set_attributes(label, attributes);
  pango_attr_list_unref(attributes);
}

}  // namespace

GtkWidget* ConnectionNotice::create() {
  GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_style_context_add_class(gtk_widget_get_style_context(notice), "connection-notice");
  installBoardStyle(gtk_widget_get_screen(notice));
  gtk_widget_set_valign(notice, GTK_ALIGN_CENTER);

  GtkWidget* icon = icons::createIcon(icons::Icon::cloudOff, kIconSize);
  gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(notice), icon, FALSE, FALSE, 0);

  GtkWidget* text = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
  // On a screen too narrow for the notice beside the buttons its lines end in an ellipsis,
  // rather than widening the window past the screen's edge and taking the buttons with it (the
  // accessible name keeps the whole text).
  gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
  gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(notice), text, FALSE, FALSE, 0);
  g_object_set_data(G_OBJECT(notice), kTextKey, text);

  gtk_widget_show_all(notice);
  gtk_widget_hide(notice);
  // Shown only by the connection state; show_all on a parent must not undo that.
  gtk_widget_set_no_show_all(notice, TRUE);
  // Screen readers speak it when it appears: show() names it before it maps.
  atk_object_set_role(gtk_widget_get_accessible(notice), ATK_ROLE_NOTIFICATION);
  return notice;
}

void ConnectionNotice::show(GtkWidget* notice, const AppLocalizations& texts,
                            const TextTheme& textTheme, std::optional<async::DateTime> lastLive) {
  const std::string headline = texts.connectionLost();
  const std::string lastUpdate = lastLive ? texts.lastUpdate(lastLive->localHoursAndMinutes()) : "";
  GtkLabel* text = textOf(notice);
  gtk_label_set_text(text, lastLive ? (headline + "\n" + lastUpdate).c_str() : headline.c_str());
  gtk_label_set_attributes(text, nullptr);
  applyTextRole(text, TextRole::labelLarge, textTheme);
  if (lastLive) styleSecondLine(text, headline.size() + 1, textTheme);
  const std::string name = lastLive ? headline + " " + lastUpdate : headline;
  atk_object_set_name(gtk_widget_get_accessible(notice), name.c_str());
  gtk_widget_show(notice);
}

void ConnectionNotice::hide(GtkWidget* notice) {
  gtk_widget_hide(notice);
}

}  // namespace pellora
