#pragma once

#include "async/clock.h"
#include "view/curves.h"
#include "view/weak_widget.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace pellora::view {

enum class AnimationStatus {
  dismissed,  // at rest after moving down (and at first)
  forward,    // moving up
  reverse,    // moving down
  completed,  // at rest after moving up
};

// A value in [0, 1] that moves over time.
//
// Time: the value is read from pellora::async::clock(), so a test's VirtualClock drives it
// exactly. The vsync widget's frame clock only paces the change notifications: while the value
// moves, a tick callback on that widget reports a change once per frame; there is no tick
// callback at rest. The end of a movement is a deadline on the same clock (a Timer), so it
// arrives on time even when no frame is drawn: with no vsync widget, or one that is not on screen,
// there are no per-frame notifications (nobody sees them) but value() is right whenever it is
// read, and the end is reported.
class AnimationController {
 public:
  // `vsync` may be null; it is not kept alive.
  explicit AnimationController(GtkWidget* vsync, async::Duration duration = {}, double value = 0.0);
  AnimationController(const AnimationController&) = delete;
  AnimationController& operator=(const AnimationController&) = delete;
  ~AnimationController();

  double value() const;
  AnimationStatus status() const { return status_; }
  bool isAnimating() const { return moving_; }

  async::Duration duration() const { return duration_; }
  void setDuration(async::Duration duration) { duration_ = duration; }

  // Towards 1 (or 0) in the share of duration() that the remaining distance is of the whole, so
  // a reversal half way takes half the time.
  void forward();
  void reverse();
  // From the current value to target (clamped to [0, 1]) over duration, shaped by curve. A
  // call while moving starts from the value reached, so nothing jumps.
  void animateTo(double target, async::Duration duration, const Curve& curve = Curves::linear);
  // Stays at the current value.
  void stop();
  // Jumps to value and stops.
  void setValue(double value);

  // Once per frame while moving, and when the value jumps or lands.
  void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }
  // On every status change. The controller may be destroyed from either callback.
  void setOnStatus(std::function<void(AnimationStatus)> onStatus) {
    onStatus_ = std::move(onStatus);
  }

 private:
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  void finish();
  void halt();
  void setStatus(AnimationStatus status);
  void notifyChanged();

  WeakWidget vsync_;
  async::Duration duration_;
  AnimationStatus status_;
  bool moving_ = false;
  double from_ = 0.0;
  double to_ = 0.0;
  async::Duration start_{};  // clock().elapsed() when the current run began
  async::Duration span_{};
  Curve curve_ = Curves::linear;
  async::Timer end_;
  guint tickId_ = 0;
  std::function<void()> onChanged_;
  std::function<void(AnimationStatus)> onStatus_;
  // Lets a callback find out that it destroyed the controller.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pellora::view
