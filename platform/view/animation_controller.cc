/*
 * Computes a moving value on demand from a start time, a span and two end points instead of
 * storing it per frame. animateTo() starts a run with a deadline timer and, if the widget still
 * exists, a tick callback; whichever first sees the span over calls finish(), which stops both and
 * lands on the target. animateTo(), stop() and setValue() read value() before halt(), because a
 * halted controller reports to_. Callbacks go out after the new state is in place, the change
 * before the resting status.
 */
#include "view/animation_controller.h"

#include <algorithm>

namespace pellora::view {
namespace {

// Where a movement (or a jump) that went up or down comes to rest.
AnimationStatus restingStatus(double value, bool up) {
  // The two ends decide for themselves; only a value strictly between them depends on the
  // direction.
  if (value >= 1.0) return AnimationStatus::completed;
  if (value <= 0.0) return AnimationStatus::dismissed;
  return up ? AnimationStatus::completed : AnimationStatus::dismissed;
}

}  // namespace

// A start value in between, such as 0.5, counts as dismissed, while 1 or more starts as completed.
AnimationController::AnimationController(GtkWidget* vsync, async::Duration duration, double value)
    : vsync_(vsync),
      duration_(duration),
      status_(restingStatus(std::clamp(value, 0.0, 1.0), false)),
      from_(std::clamp(value, 0.0, 1.0)),
      to_(from_) {}

// Flags the destruction for a setValue(), animateTo() or finish() still on the stack, then halts,
// because the timer and the tick callback hold a bare pointer to this object.
AnimationController::~AnimationController() {
  *alive_ = false;
  halt();
}

double AnimationController::value() const {
  if (!moving_) return to_;
  // span_ is above zero here: animateTo() starts no run without a positive duration.
  const async::Duration elapsed = async::clock().elapsed() - start_;
  // A wall clock set back shows the start until the deadline (monotonic) ends the movement.
  const double t = std::clamp(
      static_cast<double>(elapsed.count()) / static_cast<double>(span_.count()), 0.0, 1.0);
  // The curve's result is not limited to [0, 1], so the value is clamped once more.
  return std::clamp(from_ + (to_ - from_) * curve_.transform(t), 0.0, 1.0);
}

void AnimationController::forward() {
  const double now = value();
  // From 0.25 with a duration of 200 ms this runs for 150 ms.
  animateTo(1.0, std::chrono::duration_cast<async::Duration>(duration_ * (1.0 - now)));
}

void AnimationController::reverse() {
  const double now = value();
  animateTo(0.0, std::chrono::duration_cast<async::Duration>(duration_ * now));
}

void AnimationController::animateTo(double target, async::Duration duration, const Curve& curve) {
  target = std::clamp(target, 0.0, 1.0);
  const double now = value();
  halt();
  from_ = now;
  to_ = target;
  if (duration <= async::Duration::zero() || target == now) {
    from_ = to_;
    // Landing at once still tells which end it rests at.
    const auto alive = alive_;
    // The local flag outlives the controller if this callback destroys it; no member may be
    // touched before it is checked.
    if (target != now) notifyChanged();
    if (*alive) setStatus(restingStatus(target, target >= now));
    return;
  }
  moving_ = true;
  start_ = async::clock().elapsed();
  span_ = duration;
  curve_ = curve;
  end_ = async::Timer::after(duration, [this] { finish(); });
  if (GtkWidget* widget = vsync_.get()) {
    tickId_ = gtk_widget_add_tick_callback(widget, onTick, this, nullptr);
  }
  // Comes last, since the status callback may destroy the controller.
  setStatus(target > now ? AnimationStatus::forward : AnimationStatus::reverse);
}

void AnimationController::stop() {
  if (!moving_) return;
  const double now = value();
  // Decides where a stop in between rests: at 0.4 on the way down it is dismissed, on the way up
  // completed.
  const bool up = status_ == AnimationStatus::forward;
  halt();
  from_ = to_ = now;
  setStatus(restingStatus(now, up));
}

void AnimationController::setValue(double value) {
  value = std::clamp(value, 0.0, 1.0);
  const double before = this->value();
  halt();
  from_ = to_ = value;
  const auto alive = alive_;
  if (value != before) notifyChanged();
  if (*alive) setStatus(restingStatus(value, value >= before));
}

gboolean AnimationController::onTick(GtkWidget*, GdkFrameClock*, gpointer self) {
  auto* controller = static_cast<AnimationController*>(self);
  if (async::clock().elapsed() - controller->start_ >= controller->span_) {
    controller->finish();  // removes this callback
    // A callback in finish() may have destroyed the controller, so nothing of it is read from here
    // on.
    return G_SOURCE_REMOVE;
  }
  controller->notifyChanged();
  return G_SOURCE_CONTINUE;
}

void AnimationController::finish() {
  if (!moving_) return;
  // The direction must be taken before from_ is overwritten with to_.
  const bool up = to_ > from_;
  halt();
  from_ = to_;
  const auto alive = alive_;
  notifyChanged();
  if (*alive) setStatus(restingStatus(to_, up));
}

// Ends the movement bookkeeping (timer, tick callback) without notifying anybody.
void AnimationController::halt() {
  moving_ = false;
  end_.cancel();
  if (tickId_ != 0) {
    // If the widget is gone, its tick callback went with it and only the id is left to clear.
    if (GtkWidget* widget = vsync_.get()) gtk_widget_remove_tick_callback(widget, tickId_);
    tickId_ = 0;
  }
}

void AnimationController::setStatus(AnimationStatus status) {
  if (status == status_) return;
  status_ = status;
  if (!onStatus_) return;
  const auto callback = onStatus_;  // the callback may destroy this controller
  callback(status);
}

void AnimationController::notifyChanged() {
  if (!onChanged_) return;
  // A copy, as in setStatus(), so the function survives its own call.
  const auto callback = onChanged_;
  callback();
}

}  // namespace pellora::view
