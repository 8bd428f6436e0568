#pragma once

#include "async/gio_call.h"
#include "async/task.h"

#include <gio/gio.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace pellora::async {

namespace detail {

template <class R>
struct BackgroundJob {
  std::function<R()> work;
  std::optional<R> value;
  std::exception_ptr error;
};

template <class R>
struct BackgroundOutcome {
  std::optional<R> value;
  std::exception_ptr error;
};

}  // namespace detail

// Runs `work` on a GIO worker thread, so slow storage (fsync, a network home directory) never
// stalls the main loop; the caller resumes on the main loop with the value or the exception that
// `work` threw. `work` must own everything it touches: an abandoned caller does not stop it.
template <class R>
Task<R> runInBackground(std::function<R()> work) {
  using Job = detail::BackgroundJob<R>;
  auto call = gioCall(
      nullptr,
      [&work](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        GTask* task = g_task_new(nullptr, cancellable, callback, data);
        g_task_set_task_data(task, new Job{std::move(work), std::nullopt, nullptr},
                             [](gpointer job) { delete static_cast<Job*>(job); });
        g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
          auto* job = static_cast<Job*>(data);
          try {
            job->value.emplace(job->work());
          } catch (...) {
            job->error = std::current_exception();
          }
          g_task_return_boolean(task, TRUE);
        });
        g_object_unref(task);
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        g_task_propagate_boolean(G_TASK(result), error);
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        return detail::BackgroundOutcome<R>{std::move(job->value), job->error};
      });
  auto outcome = co_await call;
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(*outcome.value);
}

}  // namespace pellora::async
