#pragma once

#include "async/one_shot.h"

namespace pellora::testing {

// A value that a test hands to a waiting coroutine when it chooses: `co_await completer.wait()`
// suspends until `complete(value)`, which resumes the waiter right there. The program's one-shot
// value under the name the tests know.
template <class T>
using Completer = async::OneShot<T>;

}  // namespace pellora::testing
