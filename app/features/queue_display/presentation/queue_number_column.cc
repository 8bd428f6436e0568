/*
 * Builds a column from plain GTK widgets and keeps no object for it: the heading, scroller and
 * grid are stored as keyed data on the column box, and the static methods find them again from the
 * column pointer. Numbers, theme and scale are passed on to the grid. The heading is scaled here
 * through Pango attributes, driven by a transition that the first setScale() call creates.
 * create() has to store the parts before it calls setNumbers(), which looks them up.
 */
#include "features/queue_display/presentation/queue_number_column.h"

#include "core/theme/text_role.h"
#include "features/queue_display/presentation/board_style.h"
#include "features/queue_display/presentation/number_grid.h"
#include "view/color_transition.h"
#include "view/value_transition.h"

namespace pellora {
namespace {

// Keys for data on the column, except the line height, which sits on the heading itself.
constexpr char kHeadingKey[] = "pellora-column-heading";
constexpr char kScrollerKey[] = "pellora-column-scroller";
constexpr char kGridKey[] = "pellora-column-grid";
constexpr char kHeadingScaleKey[] = "pellora-column-heading-scale";
// The heading role's line height, which grows with the heading.
constexpr char kHeadingLineHeightKey[] = "pellora-column-heading-line-height";
constexpr int kHeadingGap = 16;

// The pointer is borrowed, and null if the column has no data under this key.
GtkWidget* part(GtkWidget* column, const char* key) {
  return GTK_WIDGET(g_object_get_data(G_OBJECT(column), key));
}

// The heading's size and line height times `scale`, on top of its role's size from the CSS.
void scaleHeading(GtkLabel* heading, double scale) {
  // The unscaled value saved by create(). Starting from it each time keeps scales from
  // compounding: a line height of 32 becomes 48 at 1.5, and a later 1.25 gives 40, not 60.
  const double lineHeight =
      *static_cast<double*>(g_object_get_data(G_OBJECT(heading), kHeadingLineHeightKey));
  // The label owns this list, so a copy is changed and set back, which keeps the other attributes
  // already on the label.
  PangoAttrList* attributes = gtk_label_get_attributes(heading);
  attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
  // Changing, unlike inserting, replaces the scale left by the previous frame instead of adding
  // another to the list.
  pango_attr_list_change(attributes, pango_attr_scale_new(scale));
  pango_attr_list_change(attributes, lineHeightAttribute(lineHeight * scale));
  gtk_label_set_attributes(heading, attributes);
  // The label holds its own reference by now.
  pango_attr_list_unref(attributes);
}

}  // namespace

GtkWidget* QueueNumberColumn::create(const std::string& title,
                                     const std::vector<std::int64_t>& numbers, bool isReady,
                                     const Theme& theme) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, kHeadingGap);

  GtkWidget* heading = gtk_label_new(title.c_str());
  applyTextRole(GTK_LABEL(heading), TextRole::headlineSmall, theme.textTheme);
  // A heap copy that the heading owns and frees, since scaleHeading() reads it long after this
  // call.
  g_object_set_data_full(G_OBJECT(heading), kHeadingLineHeightKey,
                         new double(theme.textTheme.headlineSmall.lineHeight),
                         [](gpointer data) { delete static_cast<double*>(data); });
  gtk_label_set_xalign(GTK_LABEL(heading), 0.0f);
  gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_END);
  if (isReady) {
    gtk_style_context_add_class(gtk_widget_get_style_context(heading), "ready-heading");
    installBoardStyle(gtk_widget_get_screen(heading));
  }
  gtk_box_pack_start(GTK_BOX(column), heading, FALSE, FALSE, 0);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_NONE);
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* grid = NumberGrid::create(isReady, theme);
  // The scrolled window puts a viewport between: the grid is not scrollable by itself.
  gtk_container_add(GTK_CONTAINER(scroller), grid);
  GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller));
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
  gtk_box_pack_start(GTK_BOX(column), scroller, TRUE, TRUE, 0);
  gtk_widget_show_all(column);
  // Shown or hidden by the numbers from here on; show_all on a parent must not undo that.
  gtk_widget_set_no_show_all(scroller, TRUE);

  g_object_set_data(G_OBJECT(column), kHeadingKey, heading);
  g_object_set_data(G_OBJECT(column), kScrollerKey, scroller);
  g_object_set_data(G_OBJECT(column), kGridKey, grid);
  // Comes after show_all, so an empty list hides the scroller again.
  setNumbers(column, numbers);
  return column;
}

void QueueNumberColumn::setNumbers(GtkWidget* column, const std::vector<std::int64_t>& numbers) {
  NumberGrid::setNumbers(gridOf(column), numbers);
  gtk_widget_set_visible(part(column, kScrollerKey), !numbers.empty());
}

void QueueNumberColumn::setTheme(GtkWidget* column, const Theme& theme) {
  NumberGrid::setTheme(gridOf(column), theme);
}

void QueueNumberColumn::setScale(GtkWidget* column, double scale) {
  NumberGrid::setScale(gridOf(column), scale);
  using Transition = view::ValueTransition<double>;
  auto* transition =
      static_cast<Transition*>(g_object_get_data(G_OBJECT(column), kHeadingScaleKey));
  // The transition starts at 1.0, the size the text role gives, so the first call also blends from
  // the unscaled heading.
  if (!transition) {
    GtkWidget* heading = headingOf(column);
    transition = new Transition(heading, 1.0, view::lerpDouble, view::themeChangeDuration);
    g_object_set_data_full(G_OBJECT(column), kHeadingScaleKey, transition,
                           [](gpointer data) { delete static_cast<Transition*>(data); });
    // Set before the first setTarget() below, so that no step of the first blend is missed.
    transition->setOnFrame(
        [heading, transition] { scaleHeading(GTK_LABEL(heading), transition->value()); });
  }
  transition->setTarget(scale);
}

GtkWidget* QueueNumberColumn::headingOf(GtkWidget* column) {
  return part(column, kHeadingKey);
}

GtkWidget* QueueNumberColumn::gridOf(GtkWidget* column) {
  return part(column, kGridKey);
}

}  // namespace pellora
