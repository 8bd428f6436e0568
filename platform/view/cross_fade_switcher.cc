/*
 * Keeps a bottom-to-top list of children, each with its own AnimationController, and draws them
 * over one another with the opacity and scale their progress gives. Both gtk_container_add and
 * switchTo() lead to show(), which sends the old child out, raises or adopts the new one, and
 * either starts the controllers or settles at once. A controller's changes queue redraws, and when
 * it reaches dismissed while its entry is leaving, the child is removed and entry and controller
 * go with it.
 */
#include "view/cross_fade_switcher.h"

#include "view/animation_controller.h"
#include "view/stacked_children.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace pellora::view {
namespace {

// Lives behind a unique_ptr, so a pointer to an entry stays valid when the list grows or is
// reordered.
struct Entry {
  GtkWidget* widget = nullptr;
  std::unique_ptr<AnimationController> progress;
  // Taken when the child starts moving from rest, kept until it rests again.
  Curve curve = Curves::linear;
  double scaleFrom = 1.0;
  bool leaving = false;

  // The controller runs linearly and the curve is applied only here. With scaleFrom 0.8 and t =
  // 0.5 the child has opacity 0.5 and scale 0.9. Only the opacity is clamped, so a curve that
  // overshoots can carry the scale past 1.
  CrossFadeLook look() const {
    const double t = curve.transform(progress->value());
    return {std::clamp(t, 0.0, 1.0), scaleFrom + (1.0 - scaleFrom) * t};
  }
};

struct SwitcherState {
  // Bottom to top; the current child, if any, is the last.
  std::vector<std::unique_ptr<Entry>> entries;
  // Not an owning reference; null when nothing is shown, also after the current child was removed
  // from outside.
  GtkWidget* current = nullptr;
};

struct PelloraCrossFadeSwitcher {
  GtkContainer parent;
  // A plain pointer, because GObject allocates the instance without running C++ constructors; init
  // creates the state and finalize deletes it.
  SwitcherState* state;
};

struct PelloraCrossFadeSwitcherClass {
  GtkContainerClass parentClass;
};

G_DEFINE_TYPE(PelloraCrossFadeSwitcher, pellora_cross_fade_switcher, GTK_TYPE_CONTAINER)

SwitcherState& stateOf(GtkWidget* widget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(widget, CrossFadeSwitcher::type(), PelloraCrossFadeSwitcher)
              ->state;
}

Entry* entryOf(SwitcherState& state, GtkWidget* child) {
  for (auto& entry : state.entries) {
    if (entry->widget == child) return entry.get();
  }
  return nullptr;
}

// Also ends a finished fade. It then runs inside the status callback of the entry it destroys,
// which works because setStatus() calls a copy and touches nothing afterwards. A widget that is
// not in the list is ignored.
void removeChild(GtkWidget* switcher, GtkWidget* child) {
  SwitcherState& state = stateOf(switcher);
  auto it = std::find_if(state.entries.begin(), state.entries.end(),
                         [child](const auto& entry) { return entry->widget == child; });
  if (it == state.entries.end()) return;
  // Out of the list before unparenting: the child's destruction must not find it again.
  std::unique_ptr<Entry> entry = std::move(*it);
  state.entries.erase(it);
  if (state.current == child) state.current = nullptr;
  // Read before unparenting, which may drop the last reference to the child.
  const bool wasVisible = gtk_widget_get_visible(child);
  gtk_widget_unparent(child);
  if (wasVisible) gtk_widget_queue_resize(switcher);
}

// Raising b in [a, b, c] gives [a, c, b]; the others keep their order. The entry must be in the
// list, or it + 1 would pass the end.
void moveToTop(SwitcherState& state, Entry* entry) {
  auto it = std::find_if(state.entries.begin(), state.entries.end(),
                         [entry](const auto& e) { return e.get() == entry; });
  std::rotate(it, it + 1, state.entries.end());
}

// A new child starts at progress 0 and so is not drawn until show() starts its movement or sets it
// to 1.
Entry& adopt(GtkWidget* switcher, GtkWidget* child) {
  SwitcherState& state = stateOf(switcher);
  auto entry = std::make_unique<Entry>();
  entry->widget = child;
  entry->progress = std::make_unique<AnimationController>(switcher);
  entry->progress->setOnChanged([switcher] { gtk_widget_queue_draw(switcher); });
  entry->progress->setOnStatus([switcher, child](AnimationStatus status) {
    SwitcherState& state = stateOf(switcher);
    // Looked up again rather than captured, so a child already taken out of the list gives null.
    Entry* entry = entryOf(state, child);
    if (status == AnimationStatus::dismissed && entry && entry->leaving) {
      removeChild(switcher, child);
    }
  });
  // Listed before it gets its parent, so whatever asks for the children during the next two calls
  // finds it.
  state.entries.push_back(std::move(entry));
  gtk_widget_set_parent(child, switcher);
  gtk_widget_show(child);
  return *state.entries.back();
}

// Starts moving entry towards in (1) or out (0), keeping its look while it is already moving.
void move(Entry& entry, bool in, async::Duration duration, const Curve& curve, double scaleFrom) {
  // At rest the progress is 0 or 1, where each curve returns just that, so changing curves shows
  // no step. In mid-movement it would.
  if (!entry.progress->isAnimating()) {
    entry.curve = curve;
    entry.scaleFrom = scaleFrom;
  }
  // Set before the controller starts: reversing a movement that is still at 0 lands at once, and
  // the status callback reads this flag.
  entry.leaving = !in;
  // The full duration; the controller shortens it by distance, so turning back at 0.25 with 200 ms
  // takes 50 ms.
  entry.progress->setDuration(duration);
  if (in) {
    entry.progress->forward();
  } else {
    entry.progress->reverse();
  }
}

void show(GtkWidget* switcher, GtkWidget* child, bool animate, async::Duration duration,
          const Curve& curveIn, const Curve& curveOut, double scaleFrom) {
  SwitcherState& state = stateOf(switcher);
  if (child == state.current) return;
  // A widget that sits in another container is refused before anything has changed.
  if (child) g_return_if_fail(!gtk_widget_get_parent(child) || entryOf(state, child));
  animate = animate && duration > async::Duration::zero() && gtk_widget_get_mapped(switcher);

  if (Entry* outgoing = state.current ? entryOf(state, state.current) : nullptr) {
    // This may already remove the outgoing child, so its entry is not used afterwards.
    if (animate) move(*outgoing, false, duration, curveOut, scaleFrom);
  }
  state.current = child;
  if (child) {
    Entry* incoming = entryOf(state, child);
    if (incoming) {
      // A child called back during its fade-out keeps its entry and turns round from its present
      // progress.
      moveToTop(state, incoming);
    } else {
      incoming = &adopt(switcher, child);
    }
    if (animate) move(*incoming, true, duration, curveIn, scaleFrom);
  }
  if (!animate) {
    // Collected first, because removeChild() erases from the list and would invalidate the
    // iterators of a loop over it.
    std::vector<GtkWidget*> leaving;
    for (const auto& entry : state.entries) {
      if (entry->widget != child) leaving.push_back(entry->widget);
    }
    for (GtkWidget* widget : leaving) removeChild(switcher, widget);
    if (child) {
      Entry* entry = entryOf(state, child);
      // A child called back from a fade-out is still marked as leaving; setValue() also halts the
      // movement it was in.
      entry->leaving = false;
      entry->progress->setValue(1.0);
    }
  }
  gtk_widget_queue_resize(switcher);
}

// Adding a second child takes out the first, since a switch without animation keeps only the new
// one.
void add(GtkContainer* container, GtkWidget* child) {
  show(GTK_WIDGET(container), child, false, {}, Curves::linear, Curves::linear, 1.0);
}

// Cuts a running fade short: the controller goes with the entry and reports no end.
void remove(GtkContainer* container, GtkWidget* child) {
  removeChild(GTK_WIDGET(container), child);
}

// Returns a copy, so children may be removed while a caller walks the result.
std::vector<GtkWidget*> childrenOf(GtkWidget* widget) {
  std::vector<GtkWidget*> children;
  for (const auto& entry : stateOf(widget).entries) children.push_back(entry->widget);
  return children;
}

using Stacked = StackedChildren<childrenOf>;

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GdkRectangle clip = *allocation;
  for (const auto& entry : stateOf(widget).entries) {
    if (!gtk_widget_get_visible(entry->widget)) continue;
    int minimum = 0;
    int natural = 0;  // GTK wants every child measured before it is allocated
    gtk_widget_get_preferred_width(entry->widget, &minimum, &natural);
    gtk_widget_get_preferred_height_for_width(entry->widget, allocation->width, &minimum, &natural);
    gtk_widget_size_allocate(entry->widget, allocation);
    GdkRectangle childClip;
    gtk_widget_get_clip(entry->widget, &childClip);
    // A child may draw outside its allocation, a shadow for example; the union makes that area
    // part of the switcher's clip.
    gdk_rectangle_union(&clip, &childClip, &clip);
  }
  gtk_widget_set_clip(widget, &clip);
}

// Key for a pointer to a local variable of draw(), attached to the child only while it is being
// painted.
GQuark opacityQuark() {
  static const GQuark quark = g_quark_from_static_string("pellora-cross-fade-opacity");
  return quark;
}

// Key for the lasting mark set by paintOwnOpacity(); only its being non-null counts.
GQuark ownOpacityQuark() {
  static const GQuark quark = g_quark_from_static_string("pellora-cross-fade-own-opacity");
  return quark;
}

bool paintsOwnOpacity(GtkWidget* child) {
  return g_object_get_qdata(G_OBJECT(child), ownOpacityQuark()) != nullptr;
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  const double cx = gtk_widget_get_allocated_width(widget) / 2.0;
  const double cy = gtk_widget_get_allocated_height(widget) / 2.0;
  for (const auto& entry : stateOf(widget).entries) {
    const CrossFadeLook look = entry->look();
    // A child fully in needs neither transform nor group and is drawn directly.
    if (look.opacity >= 1.0 && look.scale == 1.0) {
      gtk_container_propagate_draw(GTK_CONTAINER(widget), entry->widget, cr);
      continue;
    }
    // Nothing to see, and cairo_scale(0) would put the context into an error state.
    if (look.opacity <= 0.002 || look.scale <= 0.01) continue;
    cairo_save(cr);
    // Moves the centre to the origin, scales and moves back, so the centre stays put: at width 200
    // and scale 0.5, x = 0 lands on 50 and x = 100 stays at 100.
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, look.scale, look.scale);
    cairo_translate(cr, -cx, -cy);
    // The child's own area, scaled, bounds what is drawn: a group is as large as the clip, and a
    // fade that zooms in from nothing starts with a few pixels, not the whole window.
    GtkAllocation own;
    GdkRectangle childClip;
    gtk_widget_get_allocation(widget, &own);
    gtk_widget_get_clip(entry->widget, &childClip);
    // Clip and allocation share the window's coordinates while cr starts at the switcher's corner:
    // a clip at x = 110 in a switcher at 100 begins at 10.
    cairo_rectangle(cr, childClip.x - own.x, childClip.y - own.y, childClip.width,
                    childClip.height);
    cairo_clip(cr);
    if (paintsOwnOpacity(entry->widget)) {
      double opacity = look.opacity;
      g_object_set_qdata(G_OBJECT(entry->widget), opacityQuark(), &opacity);
      gtk_container_propagate_draw(GTK_CONTAINER(widget), entry->widget, cr);
      // Taken off before the local variable it points to goes out of scope.
      g_object_set_qdata(G_OBJECT(entry->widget), opacityQuark(), nullptr);
    } else {
      // The child is flattened into one picture and then faded, so its lower layers do not show
      // through the upper ones.
      cairo_push_group(cr);
      gtk_container_propagate_draw(GTK_CONTAINER(widget), entry->widget, cr);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, look.opacity);
    }
    cairo_restore(cr);
  }
  return FALSE;
}

// Entries still in the list go with the state, and their controllers cancel timers and tick
// callbacks without notifying. The parent class's finalize follows, as GObject expects of an
// override.
void finalize(GObject* object) {
  delete reinterpret_cast<PelloraCrossFadeSwitcher*>(object)->state;
  G_OBJECT_CLASS(pellora_cross_fade_switcher_parent_class)->finalize(object);
}

void pellora_cross_fade_switcher_class_init(PelloraCrossFadeSwitcherClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->size_allocate = sizeAllocate;
  widgetClass->draw = draw;
  GtkContainerClass* containerClass = GTK_CONTAINER_CLASS(klass);
  containerClass->add = add;
  containerClass->remove = remove;
  Stacked::install(widgetClass, containerClass);
  gtk_widget_class_set_css_name(widgetClass, "crossfadeswitcher");
}

void pellora_cross_fade_switcher_init(PelloraCrossFadeSwitcher* self) {
  self->state = new SwitcherState();
  // Without a window of its own, the switcher's allocation is in the parent window's coordinates,
  // which draw() relies on.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

}  // namespace

GType CrossFadeSwitcher::type() {
  return pellora_cross_fade_switcher_get_type();
}

GtkWidget* CrossFadeSwitcher::create() {
  return GTK_WIDGET(g_object_new(type(), nullptr));
}

void CrossFadeSwitcher::switchTo(GtkWidget* switcher, GtkWidget* child, async::Duration duration,
                                 const Curve& curveIn, const Curve& curveOut, double scaleFrom) {
  show(switcher, child, true, duration, curveIn, curveOut, scaleFrom);
}

void CrossFadeSwitcher::paintOwnOpacity(GtkWidget* child) {
  g_object_set_qdata(G_OBJECT(child), ownOpacityQuark(), GINT_TO_POINTER(1));
}

double CrossFadeSwitcher::opacityWhileDrawing(GtkWidget* child) {
  // Nothing is attached when draw() takes its direct path, so a child fully in gets 1 as well.
  const auto* opacity =
      static_cast<const double*>(g_object_get_qdata(G_OBJECT(child), opacityQuark()));
  return opacity ? *opacity : 1.0;
}

GtkWidget* CrossFadeSwitcher::current(GtkWidget* switcher) {
  return stateOf(switcher).current;
}

std::optional<CrossFadeLook> CrossFadeSwitcher::lookOf(GtkWidget* switcher, GtkWidget* child) {
  const Entry* entry = entryOf(stateOf(switcher), child);
  if (!entry) return std::nullopt;
  // Computed from the clock at the time of the call, not from the last frame drawn.
  return entry->look();
}

bool CrossFadeSwitcher::isAnimating(GtkWidget* switcher) {
  // Asks each controller, not just the current child's: after a switch to null only leaving
  // children move.
  const auto& entries = stateOf(switcher).entries;
  return std::any_of(entries.begin(), entries.end(),
                     [](const auto& entry) { return entry->progress->isAnimating(); });
}

}  // namespace pellora::view
