#pragma once

#include "core/icons/icons.h"
#include "core/theme/text_theme.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellora {

// A single-selection segmented button: a box (style class "segmented") of toggle buttons of equal
// width, each with its label and, when it has one, its icon. Exactly the segment last given is
// shown selected, with a check mark in place of its icon (or before its label). A press on a
// segment, the selected one included, reports that segment; what is shown changes only through
// setSelected, so a screen keeps showing its controller's state. Every segment has the ink of a
// pressable control (view::InkResponse), the selected one too, clipped to its part of the
// button's rounded outline.
class SegmentedButton {
 public:
  static constexpr int iconSize = 18;
  // Of the outer corners (the theme's sheet draws the same outline).
  static constexpr double cornerRadius = 20;

  struct Segment {
    std::optional<icons::Icon> icon;
    std::string label;
  };

  static GtkWidget* create(const std::vector<Segment>& segments, const TextTheme& textTheme,
                           std::size_t selected, std::function<void(std::size_t)> onSelected);

  static void setSelected(GtkWidget* button, std::size_t index);
  static std::size_t selected(GtkWidget* button);
  // The toggle button of a segment.
  static GtkWidget* segment(GtkWidget* button, std::size_t index);
};

}  // namespace pellora
