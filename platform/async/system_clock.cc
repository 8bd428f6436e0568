/*
 * Backs the clock with GLib's wall and monotonic time and with one-shot timeouts, whose source ids
 * serve as timer ids and whose heap-allocated callback is freed with the source, fired or
 * cancelled.
 */
#include "async/system_clock.h"

#include <glib.h>

#include <algorithm>

namespace pellora::async {

DateTime SystemClock::now() const {
  return DateTime::fromMicrosecondsSinceEpoch(g_get_real_time(), false);
}

Duration SystemClock::elapsed() const {
  return Duration(g_get_monotonic_time());
}

Clock::TimerId SystemClock::schedule(Duration delay, std::function<void()> fire) {
  // Rounds microseconds up to whole milliseconds, so that a delay is not cut short: 1500 gives 2,
  // and a negative delay gives 0.
  const auto ms = std::max<std::int64_t>(0, (delay.count() + 999) / 1000);
  auto* callback = new std::function<void()>(std::move(fire));
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::min<std::int64_t>(ms, G_MAXUINT)),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      callback, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void SystemClock::cancel(TimerId id) {
  if (id == 0) return;
  // The source may have fired already; removing an unknown id is not an error here.
  if (GSource* source = g_main_context_find_source_by_id(nullptr, static_cast<guint>(id))) {
    g_source_destroy(source);
  }
}

}  // namespace pellora::async
