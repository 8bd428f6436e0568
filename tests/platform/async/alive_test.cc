#include "async/alive.h"
#include "async/one_shot.h"
#include "async/task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using pellora::async::alive;
using pellora::async::OneShot;
using pellora::async::spawn;
using pellora::async::Task;

namespace {

struct Plain {};

// Like a controller: disposed by its provider before it is destroyed.
struct Controller {
  bool mountedNow = true;
  int steps = 0;
  bool mounted() const { return mountedNow; }
};

// A step that outlives its owner: after its wait it counts a step for the owner, if still there.
Task<void> stepAfter(OneShot<> wake, std::weak_ptr<Controller> weak,
                     std::shared_ptr<std::string> trace) {
  co_await wake.wait();
  const auto self = alive(weak);
  if (!self) {
    *trace = "stopped";
    co_return;
  }
  ++self->steps;
  *trace = "stepped";
}

}  // namespace

TEST(AliveTest, GivesTheOwnerWhileItIsThereAndNotDisposed) {
  const struct {
    const char* name;
    bool destroyed;
    bool mounted;
    bool controllerThere;
  } cases[] = {
      {"there", false, true, true},
      {"destroyed", true, true, false},
      {"disposed, still held elsewhere", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plain = std::make_shared<Plain>();
    auto controller = std::make_shared<Controller>();
    controller->mountedNow = c.mounted;
    const std::weak_ptr<Plain> weakPlain = plain;
    const std::weak_ptr<Controller> weakController = controller;
    const Controller* const address = controller.get();
    if (c.destroyed) {
      plain.reset();
      controller.reset();
    }

    // An owner without mounted() is there for as long as it exists.
    EXPECT_EQ(alive(weakPlain) != nullptr, !c.destroyed);
    const auto found = alive(weakController);
    EXPECT_EQ(found != nullptr, c.controllerThere);
    if (found) {
      EXPECT_EQ(found.get(), address);
    }
  }
}

TEST(AliveTest, AStepWhoseOwnerWentStopsSilentlyAndItsFrameIsFreed) {
  const struct {
    const char* name;
    bool destroyed;
    bool mounted;
    const char* expected;
  } cases[] = {
      {"owner still there", false, true, "stepped"},
      {"owner destroyed while the step waited", true, true, "stopped"},
      {"owner disposed while the step waited", false, false, "stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OneShot<> wake;
    auto trace = std::make_shared<std::string>();
    auto owner = std::make_shared<Controller>();
    // Spawned: nobody owns the frame, which frees itself when the step ends (the sanitizer build
    // reports it if it does not).
    spawn(stepAfter(wake, owner, trace));
    if (c.destroyed) owner.reset();
    if (!c.mounted) owner->mountedNow = false;

    wake.complete();

    EXPECT_EQ(*trace, c.expected);
    if (owner) {
      EXPECT_EQ(owner->steps, c.mounted ? 1 : 0);
    }
    EXPECT_EQ(trace.use_count(), 1);  // the frame, and the copy it held, are gone
  }
}
