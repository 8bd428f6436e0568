#pragma once

#include "async/clock.h"

namespace pellora::async {

// Real time: GLib timeouts on the default main context and the local wall clock.
class SystemClock : public Clock {
 public:
  DateTime now() const override;
  Duration elapsed() const override;
  TimerId schedule(Duration delay, std::function<void()> fire) override;
  void cancel(TimerId id) override;
};

}  // namespace pellora::async
