#include "sound/service_worker.h"

#include <glib.h>
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace pellora::sound {

struct ServiceWorker::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<Job> pending;
  std::function<void()> farewell;
  bool started = false;
  bool closing = false;
  GMainContext* mainContext = nullptr;
};

namespace {

struct Delivery {
  ServiceWorker::Continuation continuation;
  bool idle;
};

void deliver(GMainContext* context, ServiceWorker::Continuation continuation, bool idle) {
  if (!continuation) return;
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* delivery = static_cast<Delivery*>(data);
        delivery->continuation(delivery->idle);
        return G_SOURCE_REMOVE;
      },
      new Delivery{std::move(continuation), idle},
      [](gpointer data) { delete static_cast<Delivery*>(data); });
}

}  // namespace

ServiceWorker::ServiceWorker() : shared_(std::make_shared<Shared>()) {
  shared_->mainContext = g_main_context_ref(g_main_context_default());
}

ServiceWorker::~ServiceWorker() {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->started) {
    g_main_context_unref(shared_->mainContext);
    return;
  }
  shared_->closing = true;
  shared_->wake.notify_one();
}

void ServiceWorker::setFarewell(std::function<void()> farewell) {
  std::lock_guard lock(shared_->mutex);
  shared_->farewell = std::move(farewell);
}

void ServiceWorker::post(Job job) {
  std::lock_guard lock(shared_->mutex);
  shared_->pending = std::move(job);
  if (shared_->started) {
    shared_->wake.notify_one();
    return;
  }
  // Started with the first job: a board that never announces costs no thread.
  shared_->started = true;
  std::thread([shared = shared_] {
    // The services' client libraries write to their sockets with plain write(): a service that
    // goes away (a speech-dispatcher that exits) must fail that write with EPIPE, not end the
    // whole program with SIGPIPE. Blocked on this thread only, where those writes happen.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::unique_lock lock(shared->mutex);
    for (;;) {
      shared->wake.wait(lock, [&] { return shared->pending || shared->closing; });
      if (!shared->pending) break;  // closing, nothing left
      Job job = std::move(*shared->pending);
      shared->pending.reset();
      lock.unlock();
      Continuation next = job();
      lock.lock();
      deliver(shared->mainContext, std::move(next), !shared->pending);
    }
    std::function<void()> farewell = std::move(shared->farewell);
    lock.unlock();
    if (farewell) farewell();
    g_main_context_unref(shared->mainContext);
  }).detach();
}

}  // namespace pellora::sound
