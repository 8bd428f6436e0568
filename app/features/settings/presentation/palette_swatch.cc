/*
 * Paints a selectable palette tile, a GtkButton subclass, with cairo from values that animate.
 * create() makes the widget and attaches a SwatchState with the callback, the selection progress
 * and the theme's colours, which the other functions reach through stateOf(). setSelected() moves
 * the progress and setTheme() gives the colours new targets; lookOf() mixes the two at each draw,
 * so both can animate at once. Swatches have to come from create(), because a bare g_object_new()
 * leaves the state null.
 */
#include "features/settings/presentation/palette_swatch.h"

#include "core/icons/icons.h"
#include "core/theme/app_palette_swatch.h"
#include "core/theme/text_role.h"
#include "features/settings/presentation/settings_style.h"
#include "view/animation_controller.h"
#include "view/color_transition.h"
#include "view/ink_response.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace pellora {
namespace {

constexpr int kPadding = 16;              // from the tile's top and bottom edges
constexpr int kLabelGap = 10;             // between the circle and the label
constexpr Argb kCircleEdge = 0x14000000;  // black at 8 %

// GObject allocates the instance struct without running C++ constructors, so the C++ members live
// in this separate object, which finalize() deletes.
struct SwatchState {
  SwatchState(GtkWidget* widget, AppPalette palette, bool selected, const ColorScheme& scheme)
      : palette(palette),
        selected(selected),
        selection(widget, detail::PaletteSwatch::selectionDuration, selected ? 1.0 : 0.0),
        surface(widget, scheme.surface),
        primaryContainer(widget, scheme.primaryContainer),
        outlineVariant(widget, scheme.outlineVariant),
        primary(widget, scheme.primary) {}

  AppPalette palette;
  // Flips at once, while `selection` follows it over time.
  bool selected;
  std::function<void()> onTap;
  // 0 for the unselected look, 1 for the selected one; the colours of both follow the theme.
  view::AnimationController selection;
  view::ColorTransition surface;
  view::ColorTransition primaryContainer;
  view::ColorTransition outlineVariant;
  view::ColorTransition primary;
  // Both belong to the swatch's widget tree and are not freed with the state.
  GtkWidget* check = nullptr;
  GtkWidget* label = nullptr;
};

// The parent struct has to come first, as GObject treats a pointer to the instance as a pointer to
// its parent type too.
struct PelloraPaletteSwatch {
  GtkButton parent;
  SwatchState* state;
};

struct PelloraPaletteSwatchClass {
  GtkButtonClass parentClass;
};

// Defines the get_type function and the parent_class pointer used below, and expects class_init
// and init functions with this name prefix.
G_DEFINE_TYPE(PelloraPaletteSwatch, pellora_palette_swatch, GTK_TYPE_BUTTON)

SwatchState& stateOf(GtkWidget* widget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(widget, detail::PaletteSwatch::type(), PelloraPaletteSwatch)
              ->state;
}

// Cairo takes channels from 0 to 1: the alpha 0x14 of kCircleEdge is 20, and 20 / 255 is about
// 0.08.
void setSourceArgb(cairo_t* cr, Argb color) {
  cairo_set_source_rgba(cr, redOf(color) / 255.0, greenOf(color) / 255.0, blueOf(color) / 255.0,
                        alphaOf(color) / 255.0);
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  // At most half the shorter side, so that corners do not run into each other: a 40 by 20 box
  // asked for 16 gets 10. Never negative, as draw() takes the inset off the radius.
  radius = std::max(0.0, std::min({radius, width / 2, height / 2}));
  // Without this, cairo would draw a line from any current point to the first corner.
  cairo_new_sub_path(cr);
  // With y pointing down, angles grow clockwise from the right. The arcs run from the top right
  // corner round to the top left, and cairo_arc adds the straight sides between them.
  cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

detail::PaletteSwatch::TileLook lookOf(const SwatchState& state) {
  // Read at the moment of the call: halfway through a selection t is 0.5 and the border 1.5 wide.
  const double t = state.selection.value();
  return {
      .fill = view::mixArgb(state.surface.value(), state.primaryContainer.value(), t),
      .border = view::mixArgb(state.outlineVariant.value(), state.primary.value(), t),
      .borderWidth = 1.0 + t,
  };
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  const SwatchState& state = stateOf(widget);
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const detail::PaletteSwatch::TileLook look = lookOf(state);

  roundedRectangle(cr, 0, 0, width, height, detail::PaletteSwatch::cornerRadius);
  setSourceArgb(cr, look.fill);
  cairo_fill(cr);

  // The border lies inside the edge.
  const double inset = look.borderWidth / 2;
  // A stroke lies half on each side of its path. A border 2 wide therefore runs 1 inside the edge,
  // on a rectangle 2 smaller each way with a radius 1 smaller, and its outer side meets the edge
  // of the fill.
  roundedRectangle(cr, inset, inset, width - look.borderWidth, height - look.borderWidth,
                   detail::PaletteSwatch::cornerRadius - inset);
  setSourceArgb(cr, look.border);
  cairo_set_line_width(cr, look.borderWidth);
  cairo_stroke(cr);

  // The button's own CSS node draws nothing; then the children, and over them the ink.
  return GTK_WIDGET_CLASS(pellora_palette_swatch_parent_class)->draw(widget, cr);
}

void clicked(GtkButton* button) {
  // Chains up first, so that the parent class's own click handling, if it has one, still runs.
  if (auto chained = GTK_BUTTON_CLASS(pellora_palette_swatch_parent_class)->clicked) {
    chained(button);
  }
  // A copy: the action may replace the swatch's state.
  const std::function<void()> onTap = stateOf(GTK_WIDGET(button)).onTap;
  // Calling an empty std::function would throw; a swatch without an action ignores the click.
  if (onTap) onTap();
}

void finalize(GObject* object) {
  // Deleting null does nothing, so an instance that never got a state can be finalised too. The
  // parent's finalize comes last.
  delete reinterpret_cast<PelloraPaletteSwatch*>(object)->state;
  G_OBJECT_CLASS(pellora_palette_swatch_parent_class)->finalize(object);
}

void pellora_palette_swatch_class_init(PelloraPaletteSwatchClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->draw = draw;
  GTK_BUTTON_CLASS(klass)->clicked = clicked;
  // Its own node name: no theme's button background, border or padding reaches the tile.
  gtk_widget_class_set_css_name(widgetClass, "paletteswatch");
}

void pellora_palette_swatch_init(PelloraPaletteSwatch* self) {
  self->state = nullptr;
}

// The palette's gradient circle, top-left to bottom-right, with its faint edge inside.
gboolean drawCircle(GtkWidget* area, cairo_t* cr, gpointer palette) {
  // The value is packed into the pointer itself, so there is nothing to free.
  const auto which = static_cast<AppPalette>(GPOINTER_TO_INT(palette));
  const double size = detail::PaletteSwatch::circleSize;
  // Rounded down to a whole unit: a circle of 48 in an area 101 wide starts at 26, not 26.5.
  const double x = std::floor((gtk_widget_get_allocated_width(area) - size) / 2);
  const double y = std::floor((gtk_widget_get_allocated_height(area) - size) / 2);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(x, y, x + size, y + size);
  for (const auto& [offset, color] :
       {std::pair{0.0, swatchPrimary(which)}, std::pair{1.0, swatchTertiary(which)}}) {
    cairo_pattern_add_color_stop_rgba(gradient, offset, redOf(color) / 255.0,
                                      greenOf(color) / 255.0, blueOf(color) / 255.0,
                                      alphaOf(color) / 255.0);
  }
  cairo_arc(cr, x + size / 2, y + size / 2, size / 2, 0, 2 * M_PI);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  // The context keeps its own reference while the gradient is its source.
  cairo_pattern_destroy(gradient);

  // The path is half the line width inside, so the edge does not reach beyond the circle.
  cairo_arc(cr, x + size / 2, y + size / 2, size / 2 - 0.5, 0, 2 * M_PI);
  setSourceArgb(cr, kCircleEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // FALSE lets further draw handlers run.
  return FALSE;
}

// Applies what switches at once, the CSS class and the check mark; the fill and border follow
// through `selection`.
void applySelection(GtkWidget* swatch, SwatchState& state) {
  GtkStyleContext* style = gtk_widget_get_style_context(swatch);
  if (state.selected) {
    gtk_style_context_add_class(style, "selected");
  } else {
    gtk_style_context_remove_class(style, "selected");
  }
  gtk_widget_set_visible(state.check, state.selected);
}

}  // namespace

GType detail::PaletteSwatch::type() {
  return pellora_palette_swatch_get_type();
}

GtkWidget* detail::PaletteSwatch::create(AppPalette palette, const std::string& label,
                                         bool selected, const Theme& theme,
                                         std::function<void()> onTap) {
  GtkWidget* swatch = GTK_WIDGET(g_object_new(type(), nullptr));
  auto* self = G_TYPE_CHECK_INSTANCE_CAST(swatch, type(), PelloraPaletteSwatch);
  // The animations take the widget as an argument, so the state can be built only once the widget
  // exists.
  self->state = new SwatchState(swatch, palette, selected, theme.colorScheme);
  SwatchState& state = *self->state;
  state.onTap = std::move(onTap);
  // draw() reads the progress only when it runs, so each step has to ask for a redraw.
  state.selection.setOnChanged([swatch] { gtk_widget_queue_draw(swatch); });
  installSettingsStyle(gtk_widget_get_screen(swatch));
  // Hover, focus and press over the tile in the swatch's foreground (its `color`), in its shape.
  view::InkResponse::attach(swatch, view::InkResponse::Corners::all(cornerRadius));

  GtkWidget* circle = gtk_drawing_area_new();
  gtk_widget_set_size_request(circle, circleSize, circleSize);
  g_signal_connect(circle, "draw", G_CALLBACK(drawCircle),
                   GINT_TO_POINTER(static_cast<int>(palette)));
  state.check = icons::createIcon(icons::Icon::check, checkSize);
  gtk_widget_set_halign(state.check, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(state.check, GTK_ALIGN_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(state.check), "swatch-check");
  // applySelection() alone decides on the check; otherwise a show_all on a parent would reveal it
  // on unselected tiles.
  gtk_widget_set_no_show_all(state.check, TRUE);
  GtkWidget* badge = gtk_overlay_new();
  // The circle is the main child and so sets the overlay's size; the check is laid over it.
  gtk_container_add(GTK_CONTAINER(badge), circle);
  gtk_overlay_add_overlay(GTK_OVERLAY(badge), state.check);
  gtk_widget_set_halign(badge, GTK_ALIGN_CENTER);

  state.label = gtk_label_new(label.c_str());
  applyTextRole(GTK_LABEL(state.label), TextRole::labelLarge, theme.textTheme);
  gtk_style_context_add_class(gtk_widget_get_style_context(state.label), "swatch-label");
  // A long label is cut short instead of widening the tile.
  gtk_label_set_ellipsize(GTK_LABEL(state.label), PANGO_ELLIPSIZE_END);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, kLabelGap);
  gtk_widget_set_margin_top(content, kPadding);
  gtk_widget_set_margin_bottom(content, kPadding);
  gtk_container_add(GTK_CONTAINER(content), badge);
  gtk_container_add(GTK_CONTAINER(content), state.label);
  gtk_container_add(GTK_CONTAINER(swatch), content);

  // Names the button itself for assistive technologies, as its text sits in a nested label.
  atk_object_set_name(gtk_widget_get_accessible(swatch), label.c_str());
  // Needs state.check to exist. The progress already started at its end value, so a new swatch
  // shows its choice without a blend.
  applySelection(swatch, state);
  return swatch;
}

void detail::PaletteSwatch::setSelected(GtkWidget* swatch, bool selected) {
  SwatchState& state = stateOf(swatch);
  // A repeated call must not start the animation again.
  if (state.selected == selected) return;
  state.selected = selected;
  applySelection(swatch, state);
  const double target = selected ? 1.0 : 0.0;
  // An unmapped swatch cannot be seen, so it jumps to the end value and has its settled look when
  // it appears.
  if (gtk_widget_get_mapped(swatch)) {
    state.selection.animateTo(target, selectionDuration);
  } else {
    state.selection.setValue(target);
  }
}

// Leaves the selection progress alone, so a theme change in the middle of a selection blend does
// not disturb it.
void detail::PaletteSwatch::setTheme(GtkWidget* swatch, const Theme& theme) {
  SwatchState& state = stateOf(swatch);
  const ColorScheme& scheme = theme.colorScheme;
  state.surface.setTarget(scheme.surface);
  state.primaryContainer.setTarget(scheme.primaryContainer);
  state.outlineVariant.setTarget(scheme.outlineVariant);
  state.primary.setTarget(scheme.primary);
}

AppPalette detail::PaletteSwatch::palette(GtkWidget* swatch) {
  return stateOf(swatch).palette;
}

// The choice itself, final even while the tile is still blending; shownLook() gives the look at
// this moment.
bool detail::PaletteSwatch::isSelected(GtkWidget* swatch) {
  return stateOf(swatch).selected;
}

detail::PaletteSwatch::TileLook detail::PaletteSwatch::shownLook(GtkWidget* swatch) {
  return lookOf(stateOf(swatch));
}

// True while the selection or at least one of the theme colours is still moving.
bool detail::PaletteSwatch::isAnimating(GtkWidget* swatch) {
  const SwatchState& state = stateOf(swatch);
  return state.selection.isAnimating() || state.surface.isAnimating() ||
         state.primaryContainer.isAnimating() || state.outlineVariant.isAnimating() ||
         state.primary.isAnimating();
}

}  // namespace pellora
