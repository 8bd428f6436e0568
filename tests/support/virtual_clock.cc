#include "virtual_clock.h"

#include <glib.h>

namespace pellora::testing {

VirtualClock::VirtualClock(async::DateTime start) : now_(start) {
  async::installClock(this);
}

VirtualClock::~VirtualClock() {
  async::installClock(nullptr);
}

VirtualClock::TimerId VirtualClock::schedule(async::Duration delay, std::function<void()> fire) {
  const auto due = (elapsed_ + std::max(delay, async::Duration::zero())).count();
  const TimerId id = nextId_++;
  timers_.emplace(std::make_pair(due, id), std::move(fire));
  return id;
}

void VirtualClock::cancel(TimerId id) {
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

void VirtualClock::advance(async::Duration by) {
  const auto end = elapsed_ + by;
  pumpMainContext();
  while (!timers_.empty() && timers_.begin()->first.first <= end.count()) {
    auto due = timers_.begin();
    moveTo(async::Duration(due->first.first));
    auto fire = std::move(due->second);
    timers_.erase(due);
    fire();
    pumpMainContext();
  }
  moveTo(end);
}

void VirtualClock::moveTo(async::Duration elapsed) {
  now_ = now_ + (elapsed - elapsed_);
  elapsed_ = elapsed;
}

void pumpMainContext() {
  // Bounded, so a source that re-arms itself at once cannot hang a test.
  for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const gint64 deadline = g_get_monotonic_time() + limit.count() * 1000;
  bool expired = false;
  const guint guard = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  // `done` may look at things no source of this loop hears of (a screen, a file), so the wait
  // wakes up now and then to ask again.
  const guint recheck = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && !expired && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(recheck);
  if (!expired) g_source_remove(guard);
  return done();
}

}  // namespace pellora::testing
