#include "features/settings/presentation/theme_mode_selector.h"

#include "core/icons/icons.h"
#include "core/theme/text_role.h"

#include <array>
#include <string>
#include <utility>

namespace pellora {
namespace {

constexpr std::array kModes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};

struct Segment {
  GtkWidget* button = nullptr;
  GtkWidget* icon = nullptr;   // the mode's own icon
  GtkWidget* check = nullptr;  // in its place while selected
};

struct SelectorState {
  ThemeMode selected = ThemeMode::system;
  std::function<void(ThemeMode)> onSelected;
  std::array<Segment, kModes.size()> segments;
  // Set while the toggles are brought in line with `selected`: those toggles are not presses.
  bool syncing = false;
};

constexpr char kStateKey[] = "pellora-theme-mode-selector";

SelectorState& stateOf(GtkWidget* selector) {
  return *static_cast<SelectorState*>(g_object_get_data(G_OBJECT(selector), kStateKey));
}

std::size_t indexOf(ThemeMode mode) {
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (kModes[i] == mode) return i;
  }
  return 0;
}

icons::Icon iconOf(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return icons::Icon::brightnessAuto;
    case ThemeMode::light:
      return icons::Icon::lightMode;
    case ThemeMode::dark:
      return icons::Icon::darkMode;
  }
  return icons::Icon::brightnessAuto;
}

std::string labelOf(ThemeMode mode, const AppLocalizations& texts) {
  switch (mode) {
    case ThemeMode::system:
      return texts.themeSystem();
    case ThemeMode::light:
      return texts.themeLight();
    case ThemeMode::dark:
      return texts.themeDark();
  }
  return texts.themeSystem();
}

void sync(SelectorState& state) {
  state.syncing = true;
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    const bool selected = kModes[i] == state.selected;
    const Segment& segment = state.segments[i];
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(segment.button), selected);
    gtk_widget_set_visible(segment.icon, !selected);
    gtk_widget_set_visible(segment.check, selected);
  }
  state.syncing = false;
}

void onToggled(GtkToggleButton* button, gpointer selector) {
  SelectorState& state = stateOf(GTK_WIDGET(selector));
  if (state.syncing) return;
  const auto mode = static_cast<ThemeMode>(
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "pellora-theme-mode")));
  // GTK has already flipped the toggle; what shows stays the given selection until it changes.
  sync(state);
  const std::function<void(ThemeMode)> onSelected = state.onSelected;
  if (onSelected) onSelected(mode);
}

GtkWidget* segmentIcon(icons::Icon icon) {
  GtkWidget* image = icons::createIcon(icon, ThemeModeSelector::iconSize);
  gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
  gtk_widget_set_no_show_all(image, TRUE);
  return image;
}

}  // namespace

GtkWidget* ThemeModeSelector::create(const AppLocalizations& texts, const TextTheme& textTheme,
                                     ThemeMode selected,
                                     std::function<void(ThemeMode)> onSelected) {
  GtkWidget* selector = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(selector), TRUE);
  gtk_widget_set_halign(selector, GTK_ALIGN_START);
  gtk_style_context_add_class(gtk_widget_get_style_context(selector), "segmented");
  auto* state = new SelectorState();
  state->selected = selected;
  state->onSelected = std::move(onSelected);
  g_object_set_data_full(G_OBJECT(selector), kStateKey, state,
                         [](gpointer data) { delete static_cast<SelectorState*>(data); });

  for (std::size_t i = 0; i < kModes.size(); ++i) {
    Segment& segment = state->segments[i];
    segment.icon = segmentIcon(iconOf(kModes[i]));
    segment.check = segmentIcon(icons::Icon::check);
    GtkWidget* label = gtk_label_new(labelOf(kModes[i], texts).c_str());
    applyTextRole(GTK_LABEL(label), TextRole::labelLarge, textTheme);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(content, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(content), segment.icon);
    gtk_container_add(GTK_CONTAINER(content), segment.check);
    gtk_container_add(GTK_CONTAINER(content), label);

    segment.button = gtk_toggle_button_new();
    gtk_container_add(GTK_CONTAINER(segment.button), content);
    g_object_set_data(G_OBJECT(segment.button), "pellora-theme-mode",
                      GINT_TO_POINTER(static_cast<int>(kModes[i])));
    gtk_container_add(GTK_CONTAINER(selector), segment.button);
  }
  sync(*state);
  // Connected after the first sync, which is no press.
  for (const Segment& segment : state->segments) {
    g_signal_connect(segment.button, "toggled", G_CALLBACK(onToggled), selector);
  }
  return selector;
}

void ThemeModeSelector::setSelected(GtkWidget* selector, ThemeMode mode) {
  SelectorState& state = stateOf(selector);
  if (state.selected == mode) return;
  state.selected = mode;
  sync(state);
}

ThemeMode ThemeModeSelector::selected(GtkWidget* selector) {
  return stateOf(selector).selected;
}

GtkWidget* ThemeModeSelector::segment(GtkWidget* selector, ThemeMode mode) {
  return stateOf(selector).segments[indexOf(mode)].button;
}

}  // namespace pellora
