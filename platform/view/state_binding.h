#pragma once

#include "view/frame_coalescer.h"

#include <gtk/gtk.h>

#include <concepts>
#include <functional>
#include <optional>
#include <utility>

namespace pellora::view {

// Connects a screen to a stream of states along two separate paths:
// - reactions (automatic starts, retry timers) see every change at once, in order, so a state
//   that comes back within one frame still gets its reaction;
// - the build (updating the widgets) runs at most once per frame, from the latest state only, so
//   a value that changes and changes back within one frame shows no flicker and restarts no
//   animation. When the latest state equals the one built last, the build is skipped.
//
// The first state set is reacted to with no previous state.
template <class State>
class StateBinding {
 public:
  using Build = std::function<void(const State& latest)>;
  using React = std::function<void(const std::optional<State>& previous, const State& next)>;

  // `widget` is the screen's root; its frame clock paces the builds. Not kept alive.
  StateBinding(GtkWidget* widget, Build build, React react = {})
      : build_(std::move(build)),
        react_(std::move(react)),
        frames_(widget, [this] { rebuild(); }) {}
  StateBinding(const StateBinding&) = delete;
  StateBinding& operator=(const StateBinding&) = delete;

  // Takes a new state: reacts now, builds before the next frame. The binding may be destroyed by
  // the reaction.
  void set(State next) {
    std::optional<State> previous = std::exchange(latest_, next);
    frames_.request();
    if (!react_) return;
    const React react = react_;
    react(previous, next);
  }

  const std::optional<State>& latest() const { return latest_; }
  bool isBuildPending() const { return frames_.isPending(); }
  // Builds now if a build is pending (for a screen that must show its first state at once).
  void flush() { frames_.flush(); }

 private:
  void rebuild() {
    if (!latest_) return;
    if constexpr (std::equality_comparable<State>) {
      if (built_ && *built_ == *latest_) return;
    }
    built_ = latest_;
    // Copies: the build may destroy this binding.
    const State state = *latest_;
    const Build build = build_;
    build(state);
  }

  Build build_;
  React react_;
  std::optional<State> latest_;
  std::optional<State> built_;
  FrameCoalescer frames_;
};

}  // namespace pellora::view
