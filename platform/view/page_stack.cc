#include "view/page_stack.h"

#include "view/animation_controller.h"
#include "view/curves.h"
#include "view/stacked_children.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace pellora::view {
namespace {

// Where a page is, as a share of the stack's width to the right, and how opaque it is.
struct Place {
  double shift = 0.0;
  double opacity = 1.0;

  bool operator==(const Place&) const = default;
};

constexpr Place kInPlace{0.0, 1.0};
// Where a page comes in from and leaves to.
constexpr Place kAhead{PageStack::shiftShare, 0.0};
// Where a covered page goes, and comes back from.
constexpr Place kBehind{-PageStack::shiftShare, 0.0};

// A page that appears reaches full opacity at three quarters of the time; one that disappears
// is gone at a quarter.
constexpr double kFadeInShare = 0.75;
constexpr double kFadeOutShare = 0.25;

struct Entry {
  GtkWidget* widget = nullptr;
  // The running transition takes the page from `from` to `to`; at rest the two are equal.
  Place from = kInPlace;
  Place to = kInPlace;

  // At time t (0 to 1) of the transition.
  Place placeAt(double t) const {
    if (from == to) return to;
    const double moved = Curves::emphasized.transform(t);
    const double fadeShare = to.opacity > from.opacity ? kFadeInShare : kFadeOutShare;
    const double faded = std::clamp(t / fadeShare, 0.0, 1.0);
    return {from.shift + (to.shift - from.shift) * moved,
            from.opacity + (to.opacity - from.opacity) * faded};
  }
  // In place for the whole of the running transition, or at rest there.
  bool steady() const { return from == to && to == kInPlace; }
  // Out of sight for the whole of the running transition: nothing to draw.
  bool hidden() const { return from == to && to.opacity <= 0.0; }
};

struct StackState {
  // The stack as the router sees it, bottom to top.
  std::vector<GtkWidget*> pages;
  // Every child in drawing order, bottom to top, including pages still leaving.
  std::vector<std::unique_ptr<Entry>> entries;
  // The time of the running transition, from 0 to 1 (linear); 1 at rest.
  std::unique_ptr<AnimationController> progress;
  // The top page when the running transition began: going back to it turns the pages around.
  GtkWidget* topBefore = nullptr;
  // Swallows pointer input during transitions; an input-only window above the pages.
  GdkWindow* shield = nullptr;
  // Set while an operation rearranges the entries: status changes wait for its tidy().
  bool rearranging = false;

  bool moving() const { return progress->isAnimating(); }
  double time() const { return progress->value(); }
};

struct PelloraPageStack {
  GtkContainer parent;
  StackState* state;
};

struct PelloraPageStackClass {
  GtkContainerClass parentClass;
};

G_DEFINE_TYPE(PelloraPageStack, pellora_page_stack, GTK_TYPE_CONTAINER)

StackState& stateOf(GtkWidget* widget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(widget, PageStack::type(), PelloraPageStack)->state;
}

bool contains(const std::vector<GtkWidget*>& pages, GtkWidget* page) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

std::ptrdiff_t indexOf(const StackState& state, GtkWidget* page) {
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    if (state.entries[i]->widget == page) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

Entry* entryOf(StackState& state, GtkWidget* page) {
  const auto i = indexOf(state, page);
  return i < 0 ? nullptr : state.entries[static_cast<std::size_t>(i)].get();
}

// Pages below the highest page that is in place are covered: they are not drawn.
std::size_t firstDrawn(const StackState& state) {
  for (std::size_t i = state.entries.size(); i-- > 0;) {
    if (state.entries[i]->steady()) return i;
  }
  return 0;
}

bool drawn(const StackState& state, std::size_t i, std::size_t from) {
  return i >= from && !state.entries[i]->hidden();
}

void tidy(GtkWidget* stack);

void detach(GtkWidget* stack, GtkWidget* page) {
  StackState& state = stateOf(stack);
  const auto i = indexOf(state, page);
  if (i < 0) return;
  // Out of the lists before unparenting: the page's destruction must not find it again.
  std::unique_ptr<Entry> entry = std::move(state.entries[static_cast<std::size_t>(i)]);
  state.entries.erase(state.entries.begin() + i);
  std::erase(state.pages, page);
  gtk_widget_unparent(page);
  gtk_widget_queue_resize(stack);
}

void adopt(GtkWidget* stack, GtkWidget* page, bool onTop, Place place) {
  StackState& state = stateOf(stack);
  auto entry = std::make_unique<Entry>();
  entry->widget = page;
  entry->from = entry->to = place;
  state.entries.insert(onTop ? state.entries.end() : state.entries.begin(), std::move(entry));
  gtk_widget_set_parent(page, stack);
  gtk_widget_show(page);
}

// Draws the pages that are not covered; maps only those, so covered pages take no input; holds
// pointer input back during transitions; keeps keyboard focus out of every page but the top.
void arrange(GtkWidget* stack) {
  StackState& state = stateOf(stack);
  const std::size_t drawnFrom = firstDrawn(state);
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    gtk_widget_set_child_visible(state.entries[i]->widget, drawn(state, i, drawnFrom));
  }
  if (state.shield) {
    if (state.moving() && gtk_widget_get_mapped(stack)) {
      gdk_window_show(state.shield);  // also raises it above windows mapped since
    } else {
      gdk_window_hide(state.shield);
    }
  }
  GtkWidget* top = state.pages.empty() ? nullptr : state.pages.back();
  GtkWidget* toplevel = gtk_widget_get_toplevel(stack);
  if (GTK_IS_WINDOW(toplevel)) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
    if (focus && gtk_widget_is_ancestor(focus, stack) && focus != top &&
        !(top && gtk_widget_is_ancestor(focus, top))) {
      gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
    }
  }
  gtk_widget_queue_draw(stack);
}

// After a transition came to rest: removes what is out of sight and no longer wanted, puts the
// pages beneath a settled top into stack order (nobody sees them), and rearranges.
void tidy(GtkWidget* stack) {
  StackState& state = stateOf(stack);
  if (state.rearranging) return;
  state.rearranging = true;
  if (!state.moving()) {
    for (const auto& entry : state.entries) entry->from = entry->to;
  }
  std::vector<GtkWidget*> unwanted;
  std::vector<GtkWidget*> returning;
  const auto topIndex = state.pages.empty() ? -1 : indexOf(state, state.pages.back());
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(state.entries.size()); ++i) {
    const Entry& entry = *state.entries[static_cast<std::size_t>(i)];
    if (i > topIndex && entry.hidden()) {
      (contains(state.pages, entry.widget) ? returning : unwanted).push_back(entry.widget);
    }
  }
  // Went out above the new top but stays in the stack (a reordering): back to the bottom,
  // covered.
  for (GtkWidget* page : returning) {
    const auto i = indexOf(state, page);
    std::rotate(state.entries.begin(), state.entries.begin() + i, state.entries.begin() + i + 1);
    state.entries.front()->from = state.entries.front()->to = kBehind;
  }
  if (!state.pages.empty()) {
    const auto settled = indexOf(state, state.pages.back());
    if (settled >= 0 && state.entries[static_cast<std::size_t>(settled)]->steady()) {
      for (std::ptrdiff_t i = 0; i < settled; ++i) {
        GtkWidget* page = state.entries[static_cast<std::size_t>(i)]->widget;
        if (!contains(state.pages, page)) unwanted.push_back(page);
      }
    }
  }
  for (GtkWidget* page : unwanted) detach(stack, page);
  if (!state.pages.empty() && indexOf(state, state.pages.back()) >= 0) {
    const auto top = static_cast<std::size_t>(indexOf(state, state.pages.back()));
    if (state.entries[top]->steady()) {
      // Stable order beneath the top: the stack order.
      std::stable_sort(
          state.entries.begin(), state.entries.begin() + static_cast<std::ptrdiff_t>(top),
          [&state](const auto& a, const auto& b) {
            const auto rank = [&state](GtkWidget* w) {
              return std::find(state.pages.begin(), state.pages.end(), w) - state.pages.begin();
            };
            return rank(a->widget) < rank(b->widget);
          });
    }
  }
  state.rearranging = false;
  arrange(stack);
}

void setPages(GtkWidget* stack, std::vector<GtkWidget*> pages) {
  StackState& state = stateOf(stack);
  const bool animate = gtk_widget_get_mapped(stack) && !state.entries.empty();
  GtkWidget* topBefore = state.pages.empty() ? nullptr : state.pages.back();
  state.pages = std::move(pages);
  state.rearranging = true;
  GtkWidget* top = state.pages.empty() ? nullptr : state.pages.back();
  const bool wasMoving = state.moving();
  bool targetsChanged = false;
  for (GtkWidget* page : state.pages) {
    if (entryOf(state, page)) continue;
    const bool isTop = page == top;
    // A new page beneath the top goes to the bottom, where it is covered.
    adopt(stack, page, isTop, isTop ? (animate ? kAhead : kInPlace) : kBehind);
    targetsChanged = true;
  }
  // Above the new top: goes out ahead. The top: into place. Beneath it: covered, including pages
  // that leave the stack, which go once the top covers them.
  const auto topIndex = top ? indexOf(state, top) : -1;
  std::vector<Place> targets;
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    const auto index = static_cast<std::ptrdiff_t>(i);
    targets.push_back(index > topIndex ? kAhead : index == topIndex ? kInPlace : kBehind);
    targetsChanged = targetsChanged || targets.back() != state.entries[i]->to;
  }
  if (!animate) {
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
      state.entries[i]->from = state.entries[i]->to = targets[i];
    }
    state.progress->setValue(1.0);
  } else if (!(wasMoving && !targetsChanged)) {
    // From where every page is now: a running transition turns around from there.
    const double t = state.time();
    bool anyMoves = false;
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
      Entry& entry = *state.entries[i];
      entry.from = entry.placeAt(t);
      entry.to = targets[i];
      anyMoves = anyMoves || entry.from != entry.to;
    }
    if (!anyMoves) {
      state.progress->setValue(1.0);
    } else {
      // Back to the page on top before the running transition: as long as it has run so far.
      auto span = std::chrono::duration_cast<async::Duration>(PageStack::transitionDuration);
      if (wasMoving && top == state.topBefore) {
        span = std::chrono::duration_cast<async::Duration>(state.progress->duration() * t);
      }
      state.topBefore = topBefore;
      state.progress->setDuration(span);
      state.progress->setValue(0.0);
      state.progress->forward();
    }
  }
  // Otherwise the same pages go to the same places: the running transition goes on as it was.
  state.rearranging = false;
  tidy(stack);
  gtk_widget_queue_resize(stack);
}

void add(GtkContainer* container, GtkWidget* page) {
  PageStack::push(GTK_WIDGET(container), page);
}

void remove(GtkContainer* container, GtkWidget* page) {
  GtkWidget* stack = GTK_WIDGET(container);
  detach(stack, page);
  arrange(stack);
}

std::vector<GtkWidget*> childrenOf(GtkWidget* widget) {
  std::vector<GtkWidget*> children;
  for (const auto& entry : stateOf(widget).entries) children.push_back(entry->widget);
  return children;
}

using Stacked = StackedChildren<childrenOf>;

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  StackState& state = stateOf(widget);
  gtk_widget_set_allocation(widget, allocation);
  if (state.shield) {
    gdk_window_move_resize(state.shield, allocation->x, allocation->y, allocation->width,
                           allocation->height);
  }
  // Covered pages too: they must be ready when they show again.
  for (const auto& entry : state.entries) {
    if (!gtk_widget_get_visible(entry->widget)) continue;
    int minimum = 0;
    int natural = 0;  // GTK wants every child measured before it is allocated
    gtk_widget_get_preferred_width(entry->widget, &minimum, &natural);
    gtk_widget_get_preferred_height_for_width(entry->widget, allocation->width, &minimum, &natural);
    gtk_widget_size_allocate(entry->widget, allocation);
  }
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  StackState& state = stateOf(widget);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  // The ground the moving pages stand on; at rest the top page covers everything.
  if (state.moving()) {
    gtk_render_background(gtk_widget_get_style_context(widget), cr, 0, 0, width, height);
  }
  const double t = state.time();
  const std::size_t drawnFrom = firstDrawn(state);
  for (std::size_t i = drawnFrom; i < state.entries.size(); ++i) {
    if (!drawn(state, i, drawnFrom)) continue;
    const Entry& entry = *state.entries[i];
    const Place place = entry.placeAt(t);
    if (place.opacity <= 0.002) continue;
    cairo_save(cr);
    // Whole pixels: text keeps its sharpness while it moves.
    cairo_translate(cr, std::round(place.shift * width), 0.0);
    if (place.opacity >= 1.0) {
      gtk_container_propagate_draw(GTK_CONTAINER(widget), entry.widget, cr);
    } else {
      cairo_push_group(cr);
      gtk_container_propagate_draw(GTK_CONTAINER(widget), entry.widget, cr);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, place.opacity);
    }
    cairo_restore(cr);
  }
  cairo_restore(cr);
  return FALSE;
}

void realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(pellora_page_stack_parent_class)->realize(widget);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_ONLY;
  attributes.x = allocation.x;
  attributes.y = allocation.y;
  attributes.width = allocation.width;
  attributes.height = allocation.height;
  attributes.event_mask = gtk_widget_get_events(widget) | GDK_BUTTON_PRESS_MASK |
                          GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                          GDK_SMOOTH_SCROLL_MASK | GDK_TOUCH_MASK;
  StackState& state = stateOf(widget);
  state.shield = gdk_window_new(gtk_widget_get_window(widget), &attributes, GDK_WA_X | GDK_WA_Y);
  gtk_widget_register_window(widget, state.shield);
}

void unrealize(GtkWidget* widget) {
  StackState& state = stateOf(widget);
  if (state.shield) {
    gtk_widget_unregister_window(widget, state.shield);
    gdk_window_destroy(state.shield);
    state.shield = nullptr;
  }
  GTK_WIDGET_CLASS(pellora_page_stack_parent_class)->unrealize(widget);
}

void map(GtkWidget* widget) {
  arrange(widget);  // covered pages must not be mapped with the others
  GTK_WIDGET_CLASS(pellora_page_stack_parent_class)->map(widget);
  arrange(widget);  // the shield, now that there is something to raise it above
}

void unmap(GtkWidget* widget) {
  if (StackState& state = stateOf(widget); state.shield) gdk_window_hide(state.shield);
  GTK_WIDGET_CLASS(pellora_page_stack_parent_class)->unmap(widget);
}

// Pointer events that reach the shield end there.
gboolean swallow(GtkWidget* widget, GdkEvent* event) {
  return event->any.window == stateOf(widget).shield;
}

gboolean buttonEvent(GtkWidget* widget, GdkEventButton* event) {
  return swallow(widget, reinterpret_cast<GdkEvent*>(event));
}

gboolean motionEvent(GtkWidget* widget, GdkEventMotion* event) {
  return swallow(widget, reinterpret_cast<GdkEvent*>(event));
}

gboolean scrollEvent(GtkWidget* widget, GdkEventScroll* event) {
  return swallow(widget, reinterpret_cast<GdkEvent*>(event));
}

gboolean touchEvent(GtkWidget* widget, GdkEventTouch* event) {
  return swallow(widget, reinterpret_cast<GdkEvent*>(event));
}

// Keyboard focus moves only within the top page.
gboolean focus(GtkWidget* widget, GtkDirectionType direction) {
  const StackState& state = stateOf(widget);
  return !state.pages.empty() && gtk_widget_child_focus(state.pages.back(), direction);
}

// The transition's callbacks must not reach a stack that is going.
void dispose(GObject* object) {
  if (StackState* state = reinterpret_cast<PelloraPageStack*>(object)->state; state->progress) {
    state->progress->setOnChanged({});
    state->progress->setOnStatus({});
    state->progress->setValue(1.0);
  }
  G_OBJECT_CLASS(pellora_page_stack_parent_class)->dispose(object);
}

void finalize(GObject* object) {
  delete reinterpret_cast<PelloraPageStack*>(object)->state;
  G_OBJECT_CLASS(pellora_page_stack_parent_class)->finalize(object);
}

void pellora_page_stack_class_init(PelloraPageStackClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = dispose;
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->size_allocate = sizeAllocate;
  widgetClass->draw = draw;
  widgetClass->realize = realize;
  widgetClass->unrealize = unrealize;
  widgetClass->map = map;
  widgetClass->unmap = unmap;
  widgetClass->button_press_event = buttonEvent;
  widgetClass->button_release_event = buttonEvent;
  widgetClass->motion_notify_event = motionEvent;
  widgetClass->scroll_event = scrollEvent;
  widgetClass->touch_event = touchEvent;
  widgetClass->focus = focus;
  GtkContainerClass* containerClass = GTK_CONTAINER_CLASS(klass);
  containerClass->add = add;
  containerClass->remove = remove;
  Stacked::install(widgetClass, containerClass);
  gtk_widget_class_set_css_name(widgetClass, "pagestack");
}

void pellora_page_stack_init(PelloraPageStack* self) {
  self->state = new StackState();
  GtkWidget* stack = GTK_WIDGET(self);
  gtk_widget_set_has_window(stack, FALSE);
  auto& progress = self->state->progress;
  progress = std::make_unique<AnimationController>(
      stack, std::chrono::duration_cast<async::Duration>(PageStack::transitionDuration), 1.0);
  progress->setOnChanged([stack] { gtk_widget_queue_draw(stack); });
  progress->setOnStatus([stack](AnimationStatus status) {
    if (status == AnimationStatus::completed) tidy(stack);
  });
}

}  // namespace

GType PageStack::type() {
  return pellora_page_stack_get_type();
}

GtkWidget* PageStack::create() {
  return GTK_WIDGET(g_object_new(type(), nullptr));
}

void PageStack::push(GtkWidget* stack, GtkWidget* page) {
  g_return_if_fail(page && !gtk_widget_get_parent(page));
  std::vector<GtkWidget*> pages = stateOf(stack).pages;
  pages.push_back(page);
  setPages(stack, std::move(pages));
}

bool PageStack::pop(GtkWidget* stack) {
  std::vector<GtkWidget*> pages = stateOf(stack).pages;
  if (pages.size() < 2) return false;
  pages.pop_back();
  setPages(stack, std::move(pages));
  return true;
}

void PageStack::replaceAll(GtkWidget* stack, const std::vector<GtkWidget*>& pages) {
  for (GtkWidget* page : pages) {
    g_return_if_fail(
        page && (gtk_widget_get_parent(page) == nullptr || gtk_widget_get_parent(page) == stack));
    g_return_if_fail(std::count(pages.begin(), pages.end(), page) == 1);
  }
  setPages(stack, pages);
}

std::vector<GtkWidget*> PageStack::pages(GtkWidget* stack) {
  return stateOf(stack).pages;
}

GtkWidget* PageStack::top(GtkWidget* stack) {
  const auto& pages = stateOf(stack).pages;
  return pages.empty() ? nullptr : pages.back();
}

bool PageStack::isAnimating(GtkWidget* stack) {
  return stateOf(stack).moving();
}

std::optional<PageLook> PageStack::lookOf(GtkWidget* stack, GtkWidget* page) {
  StackState& state = stateOf(stack);
  const Entry* entry = entryOf(state, page);
  if (!entry) return std::nullopt;
  const Place place = entry->placeAt(state.time());
  return PageLook{place.opacity, place.shift * gtk_widget_get_allocated_width(stack),
                  gtk_widget_get_mapped(page) != FALSE};
}

}  // namespace pellora::view
