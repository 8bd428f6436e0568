#pragma once

#include "view/animation_controller.h"
#include "view/curves.h"

#include <gtk/gtk.h>

#include <functional>
#include <utility>

namespace pellora::view {

// A value of a custom-drawn widget that follows changes gradually instead of jumping, for the
// widgets the CSS transitions cannot reach (a backdrop, a swatch). A new target blends from the
// value shown at that moment, so a change in the middle of another one does not jump either.
// While the widget is not on screen the value jumps: nobody would see the blend. Each frame of a
// blend queues a redraw of the widget, which reads value() in its draw handler.
template <class T>
class ValueTransition {
 public:
  using Lerp = T (*)(const T& from, const T& to, double t);

  // `widget` is not kept alive.
  ValueTransition(GtkWidget* widget, T initial, Lerp lerp, async::Duration duration,
                  const Curve& curve = Curves::linear)
      : widget_(widget),
        from_(initial),
        to_(std::move(initial)),
        lerp_(lerp),
        duration_(duration),
        curve_(curve),
        progress_(widget, duration, 1.0) {
    progress_.setOnChanged([this] {
      if (onFrame_) {
        onFrame_();
      } else if (GtkWidget* w = widget_.get()) {
        gtk_widget_queue_draw(w);
      }
    });
  }

  // What each frame of a blend does instead of redrawing the widget (a value that changes sizes
  // queues a new layout).
  void setOnFrame(std::function<void()> onFrame) { onFrame_ = std::move(onFrame); }

  void setTarget(T target) {
    if (target == to_) return;
    GtkWidget* widget = widget_.get();
    if (!widget || !gtk_widget_get_mapped(widget)) {
      from_ = to_ = std::move(target);
      progress_.setValue(1.0);
      if (onFrame_) {
        onFrame_();
      } else if (widget) {
        gtk_widget_queue_draw(widget);
      }
      return;
    }
    from_ = value();
    to_ = std::move(target);
    progress_.setValue(0.0);
    progress_.animateTo(1.0, duration_, curve_);
  }

  T value() const {
    const double t = progress_.value();
    return t >= 1.0 ? to_ : lerp_(from_, to_, t);
  }
  const T& target() const { return to_; }
  bool isAnimating() const { return progress_.isAnimating(); }

 private:
  WeakWidget widget_;
  T from_;
  T to_;
  Lerp lerp_;
  async::Duration duration_;
  Curve curve_;
  std::function<void()> onFrame_;
  AnimationController progress_;
};

// A number that blends linearly.
inline double lerpDouble(const double& from, const double& to, double t) {
  return from + (to - from) * t;
}

}  // namespace pellora::view
