/*
 * Builds a row of toggle buttons whose selection is held in a state object attached to the box,
 * with the toggles made to mirror it. A press reaches onToggled, which first puts the toggles back
 * to the stored selection and then reports the pressed index. The owner accepts the press by
 * calling setSelected, which stores the new index and syncs the toggles again. The box must come
 * from create, since setSelected, selected and segment read the state attached there.
 */
#include "features/settings/presentation/segmented_button.h"

#include "core/theme/text_role.h"
#include "view/ink_response.h"

#include <utility>

namespace pellora {
namespace {

struct SegmentWidgets {
  GtkWidget* button = nullptr;
  GtkWidget* icon = nullptr;   // the segment's own icon, if it has one
  GtkWidget* check = nullptr;  // in its place while selected
};

// Owned by the box through its object data, so the "toggled" handlers can reach it for as long as
// the box holds it.
struct ButtonState {
  std::size_t selected = 0;
  std::function<void(std::size_t)> onSelected;
  std::vector<SegmentWidgets> segments;
  // Set while the toggles are brought in line with `selected`: those toggles are not presses.
  bool syncing = false;
};

constexpr char kStateKey[] = "pellora-segmented-button";
constexpr char kIndexKey[] = "pellora-segment-index";

// Requires a box made by create: the data is looked up by key and dereferenced as it is.
ButtonState& stateOf(GtkWidget* button) {
  return *static_cast<ButtonState*>(g_object_get_data(G_OBJECT(button), kStateKey));
}

// gtk_toggle_button_set_active emits "toggled" when the value changes, so `syncing` stays up for
// the whole loop; without it onToggled would report these changes as presses. With 1 selected of
// three, segment 1 is active and shows its check, while 0 and 2 are inactive and show their icons.
// An index past the end leaves no segment active.
void sync(ButtonState& state) {
  state.syncing = true;
  for (std::size_t i = 0; i < state.segments.size(); ++i) {
    const bool selected = i == state.selected;
    const SegmentWidgets& segment = state.segments[i];
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(segment.button), selected);
    if (segment.icon) gtk_widget_set_visible(segment.icon, !selected);
    gtk_widget_set_visible(segment.check, selected);
  }
  state.syncing = false;
}

void onToggled(GtkToggleButton* toggle, gpointer button) {
  ButtonState& state = stateOf(GTK_WIDGET(button));
  if (state.syncing) return;
  const auto index =
      static_cast<std::size_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(toggle), kIndexKey)));
  // GTK has already flipped the toggle; what shows stays the given selection until it changes.
  sync(state);
  // Called through a copy, because the callback may destroy the box and with it the state that
  // holds the original.
  const std::function<void(std::size_t)> onSelected = state.onSelected;
  if (onSelected) onSelected(index);
}

// The outer corners are rounded: the left ones of the first segment, the right ones of the last.
view::InkResponse::Corners segmentCorners(std::size_t index, std::size_t count) {
  constexpr double r = SegmentedButton::cornerRadius;
  // Of three segments, index 0 gets 20 on the left and 0 on the right, index 1 gets 0 on both
  // sides, index 2 the reverse of the first. A lone segment is first and last at once and gets 20
  // all round.
  const double left = index == 0 ? r : 0;
  const double right = index + 1 == count ? r : 0;
  return {.topLeft = left, .topRight = right, .bottomRight = right, .bottomLeft = left};
}

GtkWidget* segmentIcon(icons::Icon icon) {
  GtkWidget* image = icons::createIcon(icon, SegmentedButton::iconSize);
  gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
  // Keeps a gtk_widget_show_all on an ancestor from revealing icon and check together; sync alone
  // decides which of them is visible.
  gtk_widget_set_no_show_all(image, TRUE);
  return image;
}

}  // namespace

GtkWidget* SegmentedButton::create(const std::vector<Segment>& segments, const TextTheme& textTheme,
                                   std::size_t selected,
                                   std::function<void(std::size_t)> onSelected) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
  gtk_widget_set_halign(box, GTK_ALIGN_START);
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "segmented");
  auto* state = new ButtonState();
  state->selected = selected;
  state->onSelected = std::move(onSelected);
  state->segments.resize(segments.size());
  g_object_set_data_full(G_OBJECT(box), kStateKey, state,
                         [](gpointer data) { delete static_cast<ButtonState*>(data); });

  for (std::size_t i = 0; i < segments.size(); ++i) {
    SegmentWidgets& segment = state->segments[i];
    if (segments[i].icon) segment.icon = segmentIcon(*segments[i].icon);
    segment.check = segmentIcon(icons::Icon::check);
    GtkWidget* label = gtk_label_new(segments[i].label.c_str());
    applyTextRole(GTK_LABEL(label), TextRole::labelLarge, textTheme);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(content, GTK_ALIGN_CENTER);
    if (segment.icon) gtk_container_add(GTK_CONTAINER(content), segment.icon);
    gtk_container_add(GTK_CONTAINER(content), segment.check);
    gtk_container_add(GTK_CONTAINER(content), label);

    segment.button = gtk_toggle_button_new();
    gtk_container_add(GTK_CONTAINER(segment.button), content);
    view::InkResponse::attach(segment.button, segmentCorners(i, segments.size()));
    // The index is stored in the pointer itself, so nothing needs freeing. Index 0 is stored as
    // null, which reads back as 0.
    g_object_set_data(G_OBJECT(segment.button), kIndexKey, GINT_TO_POINTER(static_cast<int>(i)));
    gtk_container_add(GTK_CONTAINER(box), segment.button);
  }
  sync(*state);
  // Connected after the first sync, which is no press.
  for (const SegmentWidgets& segment : state->segments) {
    g_signal_connect(segment.button, "toggled", G_CALLBACK(onToggled), box);
  }
  return box;
}

// Does not call onSelected. An unchanged index needs no sync, as onToggled has already undone what
// a press did to the toggles.
void SegmentedButton::setSelected(GtkWidget* button, std::size_t index) {
  ButtonState& state = stateOf(button);
  if (state.selected == index) return;
  state.selected = index;
  sync(state);
}

std::size_t SegmentedButton::selected(GtkWidget* button) {
  return stateOf(button).selected;
}

// An index past the last segment throws std::out_of_range.
GtkWidget* SegmentedButton::segment(GtkWidget* button, std::size_t index) {
  return stateOf(button).segments.at(index).button;
}

}  // namespace pellora
