#pragma once

#include "core/theme/argb.h"
#include "core/theme/theme.h"

#include <string>

namespace pellora {

// How long a restyle after a theme change animates (the CSS transitions of themeCss).
inline constexpr int themeTransitionMilliseconds = 200;

// The GTK CSS of a theme, for one provider at application priority.
//
// It defines a colour name for every scheme role in snake case (@primary, @on_primary,
// @surface_container_highest, ...) and for the theme's own colours (@page_background,
// @card_color, @card_border, @card_shadow, @dialog_color), and styles standard widgets inside a
// widget with the style class "pellora" (the root view):
//   button.filled, button.outlined   the filled and outlined buttons
//   button.icon-button               icon buttons
//   (hover, focus and press are drawn over them by view::InkResponse, in their `color`)
//   .card, .dialog                   cards and the dialog card (boxes or frames)
//   .segmented                       a box of toggle buttons drawn as one segmented button
//   progressbar, spinner,            progress indicators, in progressIndicator.color
//   .progress-indicator
//   .display-large ... .label-small  size and weight of the text roles, on labels (applyTextRole
//                                    gives a label its role with the letter spacing)
// Colours carry a 200 ms transition, so swapping this provider for another theme's animates.
std::string themeCss(const Theme& theme);

// A colour in GTK CSS form: #rrggbb when opaque, rgba(r,g,b,a) otherwise.
std::string cssColor(Argb color);

}  // namespace pellora
