#pragma once

#include "async/gobject_ptr.h"

#include <gio/gio.h>

namespace pellora::async {

// A shared handle on one GCancellable: copies refer to the same token, so it can be passed by
// value into coroutines and kept by several owners. Once cancelled it stays cancelled.
class CancellationToken {
 public:
  CancellationToken() : cancellable_(adopt(g_cancellable_new())) {}
  CancellationToken(const CancellationToken& other) : cancellable_(retain(other.get())) {}
  CancellationToken& operator=(const CancellationToken& other) {
    if (this != &other) cancellable_ = retain(other.get());
    return *this;
  }
  CancellationToken(CancellationToken&&) noexcept = default;
  CancellationToken& operator=(CancellationToken&&) noexcept = default;

  void cancel() const { g_cancellable_cancel(cancellable_.get()); }
  bool isCancelled() const { return g_cancellable_is_cancelled(cancellable_.get()); }
  GCancellable* get() const { return cancellable_.get(); }

  bool operator==(const CancellationToken& other) const { return get() == other.get(); }

 private:
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace pellora::async
