/*
 * Paints fading tints and press splashes over a widget, driven by the widget's own signals.
 * Attaching hangs one Ink on the control as object data; the handlers look it up there and either
 * steer the three fades towards the widget's current state or add a splash. The animations only
 * queue redraws, and the draw handler reads their values when it runs, so the two sides share
 * nothing but the Ink. Destroying the control frees the Ink, after which a lookup gives null and
 * the handlers and queries fall back to doing nothing or to empty answers.
 */
#include "view/ink_response.h"

#include "async/clock.h"
#include "view/animation_controller.h"
#include "view/style_sheet.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace pellora::view {
namespace {

constexpr char kInkKey[] = "pellora-ink-response";

// The dashed focus outline goes: the focus layer shows the focus instead.
constexpr char kInkCss[] = ".ink-response { outline-style: none; }";

struct Splash {
  double x = 0;
  double y = 0;
  // 0 to 1 over the splash's duration, linearly: its clock, its frames and its end.
  std::unique_ptr<AnimationController> progress;
};

// Holds raw pointers to itself in a weak pointer and in splash callbacks, so it is created on the
// heap and must stay at one address until freeInk deletes it.
struct Ink {
  explicit Ink(GtkWidget* control)
      : control(control),
        hover(control, InkResponse::highlightFade),
        focus(control, InkResponse::highlightFade),
        pressed(control, InkResponse::pressedFade) {
    for (AnimationController* layer : {&hover, &focus, &pressed}) {
      layer->setOnChanged([control] { gtk_widget_queue_draw(control); });
    }
  }

  GtkWidget* control;
  // Empty means that the radius is read from the CSS at each draw.
  std::optional<InkResponse::Corners> corners;
  AnimationController hover;
  AnimationController focus;
  AnimationController pressed;
  // Held by pointer because a running splash is recognised by its address, which must not change
  // when the vector grows or loses an element.
  std::vector<std::unique_ptr<Splash>> splashes;
  // Made at the first draw that has a splash, and made again when the control's size differs from
  // it.
  std::optional<SparkleNoise> noise;
  // The window whose focus-visible is followed, and the handler there.
  GtkWidget* window = nullptr;
  gulong focusVisibleHandler = 0;
};

Ink* inkOf(GtkWidget* control) {
  return static_cast<Ink*>(g_object_get_data(G_OBJECT(control), kInkKey));
}

// Fades towards on or off, unless already at or moving to that end.
void follow(AnimationController& layer, bool on) {
  // State signals arrive far more often than a layer's target changes; the status check keeps a
  // fade that is already under way from being started again.
  const AnimationStatus status = layer.status();
  if (on && (status == AnimationStatus::forward || status == AnimationStatus::completed)) return;
  if (!on && (status == AnimationStatus::reverse || status == AnimationStatus::dismissed)) return;
  if (on) {
    layer.forward();
  } else {
    layer.reverse();
  }
}

// Reads the whole state afresh instead of taking it from a signal, so any handler may call it, in
// any order and repeatedly. An insensitive control fades all three layers out, even with the
// pointer still over it.
void updateLayers(Ink& ink) {
  const GtkStateFlags flags = gtk_widget_get_state_flags(ink.control);
  const bool sensitive = gtk_widget_is_sensitive(ink.control);
  follow(ink.hover, sensitive && (flags & GTK_STATE_FLAG_PRELIGHT));
  // Visible focus depends on the control's focus and on its window's focus-visible flag, which is
  // why both are watched.
  follow(ink.focus, sensitive && gtk_widget_has_visible_focus(ink.control));
  follow(ink.pressed, sensitive && (flags & GTK_STATE_FLAG_ACTIVE));
}

void startSplash(Ink& ink, double x, double y) {
  auto splash = std::make_unique<Splash>();
  splash->x = x;
  splash->y = y;
  splash->progress = std::make_unique<AnimationController>(ink.control);
  // The callbacks need a plain pointer, since the owning one is moved into the list below.
  Splash* started = splash.get();
  GtkWidget* control = ink.control;
  started->progress->setOnChanged([control] { gtk_widget_queue_draw(control); });
  Ink* owner = &ink;
  started->progress->setOnStatus([owner, started](AnimationStatus status) {
    if (status != AnimationStatus::completed) return;
    // Its last frame has been asked for; the splash goes, and with it its controller.
    std::erase_if(owner->splashes, [started](const auto& s) { return s.get() == started; });
  });
  // Listed before the animation starts, so that the completion callback finds the splash to
  // remove.
  ink.splashes.push_back(std::move(splash));
  started->progress->animateTo(1.0, SparkleSplash::duration);
}

// (x, y) of a button event in the control's own coordinates: events come in the coordinates of
// the GDK window they arrived in, which may lie below the control's.
void controlCoordinates(GtkWidget* control, const GdkEventButton* event, double* x, double* y) {
  *x = event->x;
  *y = event->y;
  GdkWindow* own = gtk_widget_get_window(control);
  // Each step adds the window's offset in its parent. The walk stops at the control's window, or
  // at the top if that is not among the ancestors.
  for (GdkWindow* window = event->window; window && window != own;
       window = gdk_window_get_parent(window)) {
    gdk_window_coords_to_parent(window, *x, *y, x, y);
  }
  // A control without a window of its own reports its parent's, so the point still counts from
  // that window's origin. For a button allocated at (100, 40) with its event window at the same
  // place, a press at (12, 8) becomes (112, 48) in the walk and (12, 8) again here.
  if (!gtk_widget_get_has_window(control)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(control, &allocation);
    *x -= allocation.x;
    *y -= allocation.y;
  }
}

// GTK reports a double click as an extra event beside the ordinary presses, so the type check
// keeps it from adding a splash. FALSE lets the control's own press handling go on.
gboolean onButtonPress(GtkWidget* control, GdkEventButton* event, gpointer) {
  // A touch that stands in for the pointer arrives here too, as a press of the primary button.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (Ink* ink = inkOf(control)) {
    double x = 0;
    double y = 0;
    controlCoordinates(control, event, &x, &y);
    startSplash(*ink, x, y);
  }
  return FALSE;
}

// A key press has no position, so the centre stands in for it; dividing by 2.0 keeps the half
// pixel of an odd size, 41 giving 20.5.
void onActivate(GtkWidget* control, gpointer) {
  if (Ink* ink = inkOf(control)) {
    startSplash(*ink, gtk_widget_get_allocated_width(control) / 2.0,
                gtk_widget_get_allocated_height(control) / 2.0);
  }
}

void onStateFlagsChanged(GtkWidget* control, GtkStateFlags, gpointer) {
  if (Ink* ink = inkOf(control)) updateLayers(*ink);
}

void onFocusChanged(GtkWidget* control, GParamSpec*, gpointer) {
  if (Ink* ink = inkOf(control)) updateLayers(*ink);
}

// The signal comes from the window, so the control travels as user data. The handler must be
// disconnected before the control goes, which stopFollowingWindow does.
void onFocusVisibleChanged(GtkWidget*, GParamSpec*, gpointer control) {
  if (Ink* ink = inkOf(GTK_WIDGET(control))) updateLayers(*ink);
}

// If the window has died, the weak pointer has already set the field to null and the handler went
// with the window, so only the id is left to clear. Otherwise both are released while the field
// still names the window.
void stopFollowingWindow(Ink& ink) {
  if (ink.window && ink.focusVisibleHandler) {
    g_signal_handler_disconnect(ink.window, ink.focusVisibleHandler);
  }
  if (ink.window) {
    g_object_remove_weak_pointer(G_OBJECT(ink.window), reinterpret_cast<gpointer*>(&ink.window));
  }
  ink.window = nullptr;
  ink.focusVisibleHandler = 0;
}

// The window tells when the focus becomes visible (a key was pressed) or hidden again.
void followWindow(Ink& ink) {
  // For a control not yet in a window this returns its topmost ancestor, possibly the control
  // itself, hence the type check.
  GtkWidget* toplevel = gtk_widget_get_toplevel(ink.control);
  GtkWidget* window = GTK_IS_WINDOW(toplevel) ? toplevel : nullptr;
  // A move within the same window keeps the existing handler, so none is connected twice.
  if (window == ink.window) return;
  stopFollowingWindow(ink);
  if (!window) return;
  ink.window = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&ink.window));
  ink.focusVisibleHandler = g_signal_connect(window, "notify::focus-visible",
                                             G_CALLBACK(onFocusVisibleChanged), ink.control);
}

// Lets a control be attached before it is packed: no window is found then, and this picks it up
// once the control joins one, or changes to another.
void onHierarchyChanged(GtkWidget* control, GtkWidget*, gpointer) {
  if (Ink* ink = inkOf(control)) {
    followWindow(*ink);
    updateLayers(*ink);
  }
}

// The control's outline with the given corner radii, scaled down together where they would
// overlap, as CSS does.
void shapePath(cairo_t* cr, double width, double height, InkResponse::Corners c) {
  // With radii of 50 on a control of 100 by 40, the width allows 100 / 100 = 1 but the height only
  // 40 / 100 = 0.4, so every radius becomes 20 and the shape is a stadium. The tiny floor avoids a
  // division by zero for square corners, where the huge quotient loses to 1.0.
  const double scale = std::min({1.0, width / std::max(1e-9, c.topLeft + c.topRight),
                                 width / std::max(1e-9, c.bottomLeft + c.bottomRight),
                                 height / std::max(1e-9, c.topLeft + c.bottomLeft),
                                 height / std::max(1e-9, c.topRight + c.bottomRight)});
  c = {c.topLeft * scale, c.topRight * scale, c.bottomRight * scale, c.bottomLeft * scale};
  cairo_new_path(cr);
  // Runs clockwise from the end of the top left corner. A corner of radius 0 needs no arc, as the
  // line before it already ends at the corner point.
  cairo_move_to(cr, c.topLeft, 0);
  cairo_line_to(cr, width - c.topRight, 0);
  if (c.topRight > 0) cairo_arc(cr, width - c.topRight, c.topRight, c.topRight, -M_PI / 2, 0);
  cairo_line_to(cr, width, height - c.bottomRight);
  if (c.bottomRight > 0) {
    cairo_arc(cr, width - c.bottomRight, height - c.bottomRight, c.bottomRight, 0, M_PI / 2);
  }
  cairo_line_to(cr, c.bottomLeft, height);
  if (c.bottomLeft > 0) {
    cairo_arc(cr, c.bottomLeft, height - c.bottomLeft, c.bottomLeft, M_PI / 2, M_PI);
  }
  cairo_line_to(cr, 0, c.topLeft);
  if (c.topLeft > 0) cairo_arc(cr, c.topLeft, c.topLeft, c.topLeft, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Explicit corners win over the CSS, whose border-radius is read here as a single integer for the
// current state.
InkResponse::Corners cornersOf(const Ink& ink) {
  if (ink.corners) return *ink.corners;
  GtkStyleContext* style = gtk_widget_get_style_context(ink.control);
  int radius = 0;
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BORDER_RADIUS,
                        &radius, nullptr);
  return InkResponse::Corners::all(radius);
}

// Progress is linear, so the elapsed time is that share of the duration: a value of 0.5 means half
// of it has passed.
async::Duration elapsedOf(const Splash& splash) {
  return std::chrono::duration_cast<async::Duration>(SparkleSplash::duration *
                                                     splash.progress->value());
}

// Scales each fade to its full opacity: a hover fade at 0.5 gives 0.04.
InkResponse::Layers layersOf(const Ink& ink) {
  return {ink.hover.value() * InkResponse::hoverOpacity,
          ink.focus.value() * InkResponse::focusOpacity,
          ink.pressed.value() * InkResponse::pressedOpacity};
}

// After the control's own drawing, its children's included.
gboolean onDraw(GtkWidget* control, cairo_t* cr, gpointer) {
  Ink* ink = inkOf(control);
  if (!ink) return FALSE;
  const InkResponse::Layers layers = layersOf(*ink);
  // Other redraws of a resting control end here, before any style lookup or painting.
  if (layers.hover <= 0 && layers.focus <= 0 && layers.pressed <= 0 && ink->splashes.empty()) {
    return FALSE;
  }
  const int width = gtk_widget_get_allocated_width(control);
  const int height = gtk_widget_get_allocated_height(control);
  if (width <= 0 || height <= 0) return FALSE;

  GtkStyleContext* style = gtk_widget_get_style_context(control);
  GdkRGBA content;
  // Read at each draw for the current state, so the tint follows a colour that changes with the
  // state or the theme.
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &content);

  // The clip and the colour set below must not leak into drawing that follows on the same context.
  cairo_save(cr);
  shapePath(cr, width, height, cornersOf(*ink));
  cairo_clip(cr);
  for (const double opacity : {layers.hover, layers.focus, layers.pressed}) {
    if (opacity <= 0) continue;
    // Layers are painted over one another, not summed: with an opaque colour, hover at 0.08 and
    // pressed at 0.10 cover 1 - 0.92 * 0.90 = 0.172. A translucent content colour weakens them
    // further through its own alpha.
    cairo_set_source_rgba(cr, content.red, content.green, content.blue, content.alpha * opacity);
    cairo_paint(cr);
  }
  if (!ink->splashes.empty()) {
    if (!ink->noise || ink->noise->width() != width || ink->noise->height() != height) {
      ink->noise.emplace(width, height);
    }
    // Uses the pressed layer's full opacity, not its faded value, so letting go of the control
    // does not dim a wave that is still running.
    const double wave[4] = {content.red, content.green, content.blue,
                            content.alpha * InkResponse::pressedOpacity};
    // Oldest first, so a newer splash lies on top. All share one noise, each at its own elapsed
    // time.
    for (const auto& splash : ink->splashes) {
      const async::Duration elapsed = elapsedOf(*splash);
      paintSparkleSplash(cr, SparkleSplash::lookAt(width, height, splash->x, splash->y, elapsed),
                         wave, *ink->noise, elapsed);
    }
  }
  cairo_restore(cr);
  return FALSE;
}

// Setting the key to null makes GObject call freeInk at once.
void onDestroy(GtkWidget* control, gpointer) {
  // Timers and tick callbacks end with the control, not when its last reference goes.
  g_object_set_data(G_OBJECT(control), kInkKey, nullptr);
}

void freeInk(gpointer data) {
  auto* ink = static_cast<Ink*>(data);
  // Must come before the delete, because the weak pointer refers to a field inside the Ink.
  stopFollowingWindow(*ink);
  delete ink;
}

}  // namespace

void InkResponse::attach(GtkWidget* control, std::optional<Corners> corners) {
  // A second call only updates the corners; connecting the handlers again would start two splashes
  // per press.
  if (isAttached(control)) {
    setCorners(control, corners);
    return;
  }
  auto* ink = new Ink(control);
  ink->corners = corners;
  // From here the control owns the Ink.
  g_object_set_data_full(G_OBJECT(control), kInkKey, ink, freeInk);
  installStyleSheet(gtk_widget_get_screen(control), "pellora-ink-response", kInkCss,
                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(gtk_widget_get_style_context(control), styleClass);
  gtk_widget_add_events(control, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(control, "button-press-event", G_CALLBACK(onButtonPress), nullptr);
  // Connecting to a signal the type does not have would log a warning, so a control without
  // "activate" just gets no keyboard splash.
  if (g_signal_lookup("activate", G_OBJECT_TYPE(control)) != 0) {
    g_signal_connect(control, "activate", G_CALLBACK(onActivate), nullptr);
  }
  g_signal_connect(control, "state-flags-changed", G_CALLBACK(onStateFlagsChanged), nullptr);
  g_signal_connect(control, "notify::has-focus", G_CALLBACK(onFocusChanged), nullptr);
  g_signal_connect(control, "hierarchy-changed", G_CALLBACK(onHierarchyChanged), nullptr);
  // The default "draw" handler runs last, so only a handler connected after it paints on top.
  g_signal_connect_after(control, "draw", G_CALLBACK(onDraw), nullptr);
  g_signal_connect(control, "destroy", G_CALLBACK(onDestroy), nullptr);
  // The signals report changes only; a control already in a window, hovered or focused needs this
  // first reading.
  followWindow(*ink);
  updateLayers(*ink);
}

void InkResponse::setCorners(GtkWidget* control, std::optional<Corners> corners) {
  Ink* ink = inkOf(control);
  // Equal corners cause no redraw. Passing none goes back to the CSS radius.
  if (!ink || ink->corners == corners) return;
  ink->corners = corners;
  gtk_widget_queue_draw(control);
}

void InkResponse::splash(GtkWidget* control, double x, double y) {
  if (Ink* ink = inkOf(control)) startSplash(*ink, x, y);
}

bool InkResponse::isAttached(GtkWidget* control) {
  return inkOf(control) != nullptr;
}

// Computes the looks from the same size, points and elapsed times as the draw handler, oldest
// splash first.
std::vector<SparkleSplash::Look> InkResponse::splashes(GtkWidget* control) {
  std::vector<SparkleSplash::Look> looks;
  const Ink* ink = inkOf(control);
  if (!ink) return looks;
  const int width = gtk_widget_get_allocated_width(control);
  const int height = gtk_widget_get_allocated_height(control);
  for (const auto& splash : ink->splashes) {
    looks.push_back(SparkleSplash::lookAt(width, height, splash->x, splash->y, elapsedOf(*splash)));
  }
  return looks;
}

InkResponse::Layers InkResponse::layers(GtkWidget* control) {
  const Ink* ink = inkOf(control);
  return ink ? layersOf(*ink) : Layers{};
}

bool InkResponse::isAnimating(GtkWidget* control) {
  const Ink* ink = inkOf(control);
  if (!ink) return false;
  // A finished splash is taken out of the list, so a list with anything in it counts as movement.
  return !ink->splashes.empty() || ink->hover.isAnimating() || ink->focus.isAnimating() ||
         ink->pressed.isAnimating();
}

}  // namespace pellora::view
