#pragma once

#include "view/sparkle_splash.h"

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <vector>

namespace pellora::view {

// How a control answers the pointer, the keyboard and touch: state layers and sparkle splashes,
// painted over the control's own drawing and clipped to its shape. Every pressable control of the
// program gets it the same way, from one call after it is made:
//
//   GtkWidget* button = gtk_button_new_with_label(...);
//   view::InkResponse::attach(button);  // the shape from its CSS border-radius
//
// State layers: the control's content colour (its CSS `color`) at 8 % while the pointer is over
// it, 10 % while it has the keyboard focus and 10 % while it is pressed, each layer fading in and
// out (the pressed one over 200 ms, the others over 50 ms). The focus layer takes the place of
// GTK's dashed focus outline, which the control loses (style class "ink-response").
//
// Splashes: a press of the primary button or a touch starts a SparkleSplash at the press point,
// Enter or Space on the focused control (its "activate") one at its centre. Each runs its 617 ms
// whatever the pointer does afterwards, and several may overlap. The wave has the pressed layer's
// colour.
//
// Cost: while anything fades or a splash runs, the control is redrawn on every frame of its frame
// clock; after that nothing is drawn and no timer or tick callback is left. The specks' noise is
// computed once per control size.
//
// Works on a GtkButton or a subclass (toggle buttons, custom-drawn buttons): the control must
// emit "activate" for Enter and Space and have the pointer events of its whole area.
class InkResponse {
 public:
  static constexpr double hoverOpacity = 0.08;
  static constexpr double focusOpacity = 0.10;
  static constexpr double pressedOpacity = 0.10;
  static constexpr std::chrono::milliseconds pressedFade{200};
  static constexpr std::chrono::milliseconds highlightFade{50};
  static constexpr const char* styleClass = "ink-response";

  // Radii of the control's corners. Without them, the control's shape is read from its CSS
  // border-radius, one radius for every corner; a radius of half the shorter side or more makes
  // a stadium (a circle when the control is square).
  struct Corners {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static Corners all(double radius) { return {radius, radius, radius, radius}; }
    bool operator==(const Corners&) const = default;
  };

  // The state layers' opacities as painted now (mid-fade during a change).
  struct Layers {
    double hover = 0;
    double focus = 0;
    double pressed = 0;
  };

  static void attach(GtkWidget* control, std::optional<Corners> corners = std::nullopt);
  static void setCorners(GtkWidget* control, std::optional<Corners> corners);

  // Starts a splash as a press at (x, y) in the control's coordinates does.
  static void splash(GtkWidget* control, double x, double y);

  // What a test or a benchmark reads back.
  static bool isAttached(GtkWidget* control);
  static std::vector<SparkleSplash::Look> splashes(GtkWidget* control);
  static Layers layers(GtkWidget* control);
  // Whether anything still moves: a fade or a splash.
  static bool isAnimating(GtkWidget* control);
};

}  // namespace pellora::view
