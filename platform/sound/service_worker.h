#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pellora::sound {

// A thread of its own for a desktop service whose client library blocks: connecting to a server
// that is slow to answer, or one that has stopped answering altogether, must never stall the main
// loop. The main loop hands jobs over and never waits for them. Jobs run one at a time in the
// order given, except that a job still waiting to start is replaced by a newer one: only the
// latest request matters to a board (the newest number, the latest choice).
//
// A job runs on the worker's thread and returns what is to happen next on the main loop (or an
// empty function); that runs from the default main context with `idle` telling whether nothing
// more waits. Whatever a job touches besides its own captures must be safe from two threads.
class ServiceWorker {
 public:
  using Continuation = std::function<void(bool idle)>;
  using Job = std::function<Continuation()>;

  ServiceWorker();
  // Hands `farewell` (if any) to the thread as its last job and lets it end by itself; never
  // waits for it, as it may be stuck in a call that does not return.
  ~ServiceWorker();
  ServiceWorker(const ServiceWorker&) = delete;
  ServiceWorker& operator=(const ServiceWorker&) = delete;

  void post(Job job);
  // The job that releases the service's resources once everything before it has run.
  void setFarewell(std::function<void()> farewell);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace pellora::sound
