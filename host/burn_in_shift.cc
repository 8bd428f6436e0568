#include "burn_in_shift.h"

#include "async/clock.h"

#include <algorithm>

namespace pellora::host {

Offset burnInOffset(std::int64_t step) {
  // A snake through the rows of the square, then back the same way: every pair of neighbouring
  // positions is one pixel apart, also where the walk turns round.
  constexpr int side = 2 * kBurnInReach + 1;
  constexpr std::int64_t last = side * side - 1;
  constexpr std::int64_t centre = last / 2;
  std::int64_t position = (step + centre) % (2 * last);
  if (position < 0) position += 2 * last;
  if (position > last) position = 2 * last - position;
  const int row = static_cast<int>(position / side);
  const int column = static_cast<int>(position % side);
  const int x = row % 2 == 0 ? column : side - 1 - column;
  return {x - kBurnInReach, row - kBurnInReach};
}

namespace {

struct ShiftState {
  async::Duration period;
  std::int64_t step = 0;
  async::Timer timer;
  // While a step is due: the frame clock watched for a frame without animation.
  GdkFrameClock* frameClock = nullptr;
  gulong updateHandler = 0;
  gulong afterPaintHandler = 0;
  bool animatedThisFrame = false;
};

struct PelloraBurnInShift {
  GtkBin parent;
  ShiftState* state;
};

struct PelloraBurnInShiftClass {
  GtkBinClass parentClass;
};

G_DEFINE_TYPE(PelloraBurnInShift, pellora_burn_in_shift, GTK_TYPE_BIN)

ShiftState& stateOf(GtkWidget* widget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(widget, pellora_burn_in_shift_get_type(), PelloraBurnInShift)
              ->state;
}

void stopWaiting(ShiftState& state) {
  if (state.frameClock == nullptr) return;
  g_clear_signal_handler(&state.updateHandler, state.frameClock);
  g_clear_signal_handler(&state.afterPaintHandler, state.frameClock);
  state.frameClock = nullptr;
}

void scheduleStep(GtkWidget* widget);

// Tick callbacks run in the frame clock's update phase, and nothing else asks for that phase:
// a frame with an update is a frame of an animation.
void onUpdate(GdkFrameClock*, ShiftState* state) {
  state->animatedThisFrame = true;
}

void onAfterPaint(GdkFrameClock* clock, GtkWidget* widget) {
  ShiftState& state = stateOf(widget);
  if (state.animatedThisFrame) {
    // The animation may have ended in this frame: one more frame tells.
    state.animatedThisFrame = false;
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    return;
  }
  stopWaiting(state);
  ++state.step;
  // Only the child's position changes; the view below keeps its size, so nothing is laid out
  // again.
  gtk_widget_queue_allocate(widget);
  scheduleStep(widget);
}

void onStepDue(GtkWidget* widget) {
  ShiftState& state = stateOf(widget);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) return;
  state.frameClock = clock;
  state.animatedThisFrame = false;
  state.updateHandler = g_signal_connect(clock, "update", G_CALLBACK(onUpdate), &state);
  state.afterPaintHandler =
      g_signal_connect(clock, "after-paint", G_CALLBACK(onAfterPaint), widget);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void scheduleStep(GtkWidget* widget) {
  // The next step counts from this one, so a step held back by a long animation never makes
  // the next come sooner.
  stateOf(widget).timer =
      async::Timer::after(stateOf(widget).period, [widget] { onStepDue(widget); });
}

int shrunk(int size) {
  return std::max(0, size - 2 * kBurnInReach);
}

void getPreferredWidth(GtkWidget* widget, int* minimum, int* natural) {
  *minimum = *natural = 0;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || !gtk_widget_get_visible(child)) return;
  gtk_widget_get_preferred_width(child, minimum, natural);
  *minimum = shrunk(*minimum);
  *natural = shrunk(*natural);
}

void getPreferredHeight(GtkWidget* widget, int* minimum, int* natural) {
  *minimum = *natural = 0;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || !gtk_widget_get_visible(child)) return;
  gtk_widget_get_preferred_height(child, minimum, natural);
  *minimum = shrunk(*minimum);
  *natural = shrunk(*natural);
}

void getPreferredHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural) {
  *minimum = *natural = 0;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || !gtk_widget_get_visible(child)) return;
  gtk_widget_get_preferred_height_for_width(child, width + 2 * kBurnInReach, minimum, natural);
  *minimum = shrunk(*minimum);
  *natural = shrunk(*natural);
}

void getPreferredWidthForHeight(GtkWidget* widget, int height, int* minimum, int* natural) {
  *minimum = *natural = 0;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || !gtk_widget_get_visible(child)) return;
  gtk_widget_get_preferred_width_for_height(child, height + 2 * kBurnInReach, minimum, natural);
  *minimum = shrunk(*minimum);
  *natural = shrunk(*natural);
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child != nullptr && gtk_widget_get_visible(child)) {
    const Offset offset = burnInOffset(stateOf(widget).step);
    GtkAllocation childAllocation = {
        allocation->x - kBurnInReach + offset.x, allocation->y - kBurnInReach + offset.y,
        allocation->width + 2 * kBurnInReach, allocation->height + 2 * kBurnInReach};
    gtk_widget_size_allocate(child, &childAllocation);
  }
  // What lies beyond the container's edges is never drawn.
  gtk_widget_set_clip(widget, allocation);
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget));
  cairo_clip(cr);
  return GTK_WIDGET_CLASS(pellora_burn_in_shift_parent_class)->draw(widget, cr);
}

void map(GtkWidget* widget) {
  GTK_WIDGET_CLASS(pellora_burn_in_shift_parent_class)->map(widget);
  scheduleStep(widget);
}

// Nothing on screen burns in: no timer and no frames while unmapped.
void unmap(GtkWidget* widget) {
  ShiftState& state = stateOf(widget);
  state.timer.cancel();
  stopWaiting(state);
  GTK_WIDGET_CLASS(pellora_burn_in_shift_parent_class)->unmap(widget);
}

void unrealize(GtkWidget* widget) {
  stopWaiting(stateOf(widget));
  GTK_WIDGET_CLASS(pellora_burn_in_shift_parent_class)->unrealize(widget);
}

void finalize(GObject* object) {
  delete reinterpret_cast<PelloraBurnInShift*>(object)->state;
  G_OBJECT_CLASS(pellora_burn_in_shift_parent_class)->finalize(object);
}

void pellora_burn_in_shift_class_init(PelloraBurnInShiftClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->get_preferred_width = getPreferredWidth;
  widgetClass->get_preferred_height = getPreferredHeight;
  widgetClass->get_preferred_height_for_width = getPreferredHeightForWidth;
  widgetClass->get_preferred_width_for_height = getPreferredWidthForHeight;
  widgetClass->size_allocate = sizeAllocate;
  widgetClass->draw = draw;
  widgetClass->map = map;
  widgetClass->unmap = unmap;
  widgetClass->unrealize = unrealize;
}

void pellora_burn_in_shift_init(PelloraBurnInShift* self) {
  self->state = new ShiftState();
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

}  // namespace

GtkWidget* burn_in_shift_new(async::Duration period) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(pellora_burn_in_shift_get_type(), nullptr));
  stateOf(widget).period = period;
  return widget;
}

Offset burn_in_shift_get_offset(GtkWidget* shift) {
  return burnInOffset(stateOf(shift).step);
}

}  // namespace pellora::host
