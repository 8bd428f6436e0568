#pragma once

namespace pellora::providers {

// How long a provider's value lives once created.
enum class Lifetime {
  // Until the container ends.
  keepAlive,
  // Until nothing subscribes to it any more: the value is then disposed shortly after (on an idle
  // callback), unless a new subscriber arrives first.
  autoDispose,
};

// Options of a listen or watch subscription.
struct ListenOptions {
  // Calls the callback once at subscription, with the current value as both previous and next.
  bool fireImmediately = false;
};

}  // namespace pellora::providers
