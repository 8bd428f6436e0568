#include "view/page_stack.h"

#include "view/animation_controller.h"
#include "view/curves.h"
#include "view/stacked_children.h"

#include <algorithm>
#include <memory>

namespace pellora::view {
namespace {

constexpr const Curve& kTransitionCurve = Curves::fastOutSlowIn;

struct Entry {
  GtkWidget* widget = nullptr;
  // 1 when the page is in place, 0 when it is out of sight.
  std::unique_ptr<AnimationController> presence;

  bool steady() const { return !presence->isAnimating() && presence->value() >= 1.0; }
  bool gone() const { return !presence->isAnimating() && presence->value() <= 0.0; }
  PageLook look() const {
    const double c = kTransitionCurve.transform(presence->value());
    return {std::clamp(c, 0.0, 1.0), (1.0 - c) * PageStack::slideDistance,
            gtk_widget_get_mapped(widget) != FALSE};
  }
};

struct StackState {
  // The stack as the router sees it, bottom to top.
  std::vector<GtkWidget*> pages;
  // Every child in drawing order, bottom to top, including pages still leaving.
  std::vector<std::unique_ptr<Entry>> entries;
  // Swallows pointer input during transitions; an input-only window above the pages.
  GdkWindow* shield = nullptr;
  // Set while an operation rearranges the entries: status changes wait for its tidy().
  bool rearranging = false;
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

bool anyAnimating(const StackState& state) {
  return std::any_of(state.entries.begin(), state.entries.end(),
                     [](const auto& entry) { return entry->presence->isAnimating(); });
}

// Pages below the highest page that is in place are covered: they are not drawn.
std::size_t firstDrawn(const StackState& state) {
  for (std::size_t i = state.entries.size(); i-- > 0;) {
    if (state.entries[i]->steady()) return i;
  }
  return 0;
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

Entry& adopt(GtkWidget* stack, GtkWidget* page, bool onTop, double presence) {
  StackState& state = stateOf(stack);
  auto entry = std::make_unique<Entry>();
  entry->widget = page;
  entry->presence = std::make_unique<AnimationController>(
      stack, std::chrono::duration_cast<async::Duration>(PageStack::transitionDuration), presence);
  entry->presence->setOnChanged([stack] { gtk_widget_queue_draw(stack); });
  entry->presence->setOnStatus([stack](AnimationStatus status) {
    if (status == AnimationStatus::completed || status == AnimationStatus::dismissed) tidy(stack);
  });
  Entry& added = *entry;
  state.entries.insert(onTop ? state.entries.end() : state.entries.begin(), std::move(entry));
  gtk_widget_set_parent(page, stack);
  gtk_widget_show(page);
  return added;
}

// Draws the pages that are not covered; maps only those, so covered pages take no input; holds
// pointer input back during transitions; keeps keyboard focus out of every page but the top.
void arrange(GtkWidget* stack) {
  StackState& state = stateOf(stack);
  const std::size_t drawnFrom = firstDrawn(state);
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    gtk_widget_set_child_visible(state.entries[i]->widget, i >= drawnFrom);
  }
  if (state.shield) {
    if (anyAnimating(state) && gtk_widget_get_mapped(stack)) {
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

// After a transition step came to rest: removes what is out of sight and no longer wanted, puts
// the pages beneath a settled top into stack order (nobody sees them), and rearranges.
void tidy(GtkWidget* stack) {
  StackState& state = stateOf(stack);
  if (state.rearranging) return;
  state.rearranging = true;
  std::vector<GtkWidget*> unwanted;
  std::vector<GtkWidget*> returning;
  for (const auto& entry : state.entries) {
    if (entry->gone()) {
      (contains(state.pages, entry->widget) ? returning : unwanted).push_back(entry->widget);
    }
  }
  // Went out above the new top but stays in the stack (a reordering): back to the bottom, in
  // place and covered.
  for (GtkWidget* page : returning) {
    const auto i = indexOf(state, page);
    std::rotate(state.entries.begin(), state.entries.begin() + i, state.entries.begin() + i + 1);
    state.entries.front()->presence->setValue(1.0);
  }
  const auto topIndex = state.pages.empty() ? -1 : indexOf(state, state.pages.back());
  if (topIndex >= 0 && state.entries[static_cast<std::size_t>(topIndex)]->steady()) {
    for (std::ptrdiff_t i = 0; i < topIndex; ++i) {
      GtkWidget* page = state.entries[static_cast<std::size_t>(i)]->widget;
      if (!contains(state.pages, page)) unwanted.push_back(page);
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
  state.pages = std::move(pages);
  state.rearranging = true;
  GtkWidget* top = state.pages.empty() ? nullptr : state.pages.back();
  for (GtkWidget* page : state.pages) {
    if (entryOf(state, page)) continue;
    const bool isTop = page == top;
    // A new page beneath the top goes to the bottom, where it is covered.
    adopt(stack, page, isTop, isTop && animate ? 0.0 : 1.0);
  }
  if (!animate) {
    std::vector<GtkWidget*> unwanted;
    for (const auto& entry : state.entries) {
      if (!contains(state.pages, entry->widget)) unwanted.push_back(entry->widget);
    }
    for (GtkWidget* page : unwanted) detach(stack, page);
    for (const auto& entry : state.entries) entry->presence->setValue(1.0);
  } else {
    const auto topIndex = top ? indexOf(state, top) : -1;
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
      Entry& entry = *state.entries[i];
      const auto index = static_cast<std::ptrdiff_t>(i);
      if (index > topIndex) {
        entry.presence->reverse();  // above the new top: goes out
      } else if (index == topIndex || contains(state.pages, entry.widget)) {
        entry.presence->forward();  // the top, and pages that stay beneath it, come back in place
      }
      // Pages beneath the top that leave the stack stay as they are until the top covers them.
    }
  }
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
  for (std::size_t i = firstDrawn(state); i < state.entries.size(); ++i) {
    const Entry& entry = *state.entries[i];
    const PageLook look = entry.look();
    if (look.opacity >= 1.0) {
      gtk_container_propagate_draw(GTK_CONTAINER(widget), entry.widget, cr);
      continue;
    }
    if (look.opacity <= 0.002) continue;
    cairo_save(cr);
    cairo_translate(cr, 0.0, look.offsetY);
    cairo_push_group(cr);
    gtk_container_propagate_draw(GTK_CONTAINER(widget), entry.widget, cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, look.opacity);
    cairo_restore(cr);
  }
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

void finalize(GObject* object) {
  delete reinterpret_cast<PelloraPageStack*>(object)->state;
  G_OBJECT_CLASS(pellora_page_stack_parent_class)->finalize(object);
}

void pellora_page_stack_class_init(PelloraPageStackClass* klass) {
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
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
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
  return anyAnimating(stateOf(stack));
}

std::optional<PageLook> PageStack::lookOf(GtkWidget* stack, GtkWidget* page) {
  const Entry* entry = entryOf(stateOf(stack), page);
  if (!entry) return std::nullopt;
  return entry->look();
}

}  // namespace pellora::view
