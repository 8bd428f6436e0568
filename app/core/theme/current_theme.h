#pragma once

#include "async/stream.h"
#include "core/theme/theme.h"

#include <utility>

namespace pellora {

// The theme in force now. The root view sets it when the theme mode, the palette or the
// desktop's light/dark preference changes; screens read it and custom widgets follow `changes()`
// (CSS-styled widgets follow the style provider on their own).
class CurrentTheme {
 public:
  explicit CurrentTheme(Theme initial) : value_(std::move(initial)) {}

  const Theme& value() const { return value_; }
  // Publishes `next` to every listener, unless it equals the current theme.
  void set(Theme next) {
    if (next == value_) return;
    value_ = std::move(next);
    changes_.add(value_);
  }
  async::Stream<Theme> changes() const { return changes_.stream(); }

 private:
  Theme value_;
  async::StreamController<Theme> changes_;
};

}  // namespace pellora
