#pragma once

#include "providers/providers.h"

#include <string>
#include <utility>

namespace pellora::providers::fixtures {

// A value with identity, for plain providers.
struct Thing {
  explicit Thing(std::string name) : name(std::move(name)) {}
  std::string name;
};

// A controller with an integer state.
class CounterNotifier : public Notifier<int> {
 public:
  void set(int value) { setState(value); }
  void increment() { setState(state() + 1); }

 protected:
  int build(Ref&) override { return 0; }
};

}  // namespace pellora::providers::fixtures
