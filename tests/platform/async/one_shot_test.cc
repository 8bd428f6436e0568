/*
 * Checks a value that is set once and resumes the coroutines waiting for it. Waiters run inside
 * the call to complete, so no main loop is needed and results can be checked on the next line. For
 * the same reason a resumed waiter can destroy other waiting frames, or the handle being
 * completed, in the middle of that call. The table test covers these cases, and the rest cover
 * shared copies, the form without a value and a second completion.
 */
#include "async/one_shot.h"
#include "async/task.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using pellora::async::OneShot;
using pellora::async::Task;

namespace {

// What the first waiter does once it has the value.
enum class Reaction { nothing, destroyB, dropEverything, waitAgain };

// Three waiting frames "a", "b", "c", owned here so a case can destroy them.
struct Scene {
  // Optional, so that a waiter can drop the handle from inside complete.
  std::optional<OneShot<int>> shot{std::in_place};
  // Each frame holds a shared pointer to this scene, which makes a cycle that lasts until the
  // frames are erased.
  std::map<std::string, Task<void>> frames;
  std::string trace;
};

// The name and the scene are taken by value, so they live in the frame and stay valid across the
// wait. The trace is written before the reaction, so its order is the order of resumption.
Task<void> waiter(std::string name, std::shared_ptr<Scene> scene, Reaction reaction) {
  const int value = co_await scene->shot->wait();
  scene->trace += name + "=" + std::to_string(value) + " ";
  switch (reaction) {
    case Reaction::nothing:
      break;
    case Reaction::destroyB:
      // Destroys a frame that is still suspended and next in line, so complete must not resume it
      // afterwards.
      scene->frames.erase("b");
      break;
    case Reaction::dropEverything:
      // Every other frame and the last OneShot handle go while `complete` is still running.
      scene->frames.erase("b");
      scene->frames.erase("c");
      scene->shot.reset();
      break;
    case Reaction::waitAgain: {
      // The value is already there, so this wait does not queue behind the others: "a2=7" comes
      // before "b=7".
      const int again = co_await scene->shot->wait();
      scene->trace += name + "2=" + std::to_string(again) + " ";
      break;
    }
  }
}

}  // namespace

TEST(OneShotTest, CompleteResumesTheWaitersStillThereInTheOrderTheyBeganToWait) {
  const struct {
    const char* name;
    const char* destroyedBefore;  // a frame destroyed before the value comes, or none
    Reaction firstReaction;
    std::string expected;
  } cases[] = {
      {"every waiter, first come first resumed", nullptr, Reaction::nothing, "a=7 b=7 c=7 "},
      {"a frame destroyed while waiting is skipped", "b", Reaction::nothing, "a=7 c=7 "},
      {"a frame destroyed by an earlier waiter is skipped", nullptr, Reaction::destroyB,
       "a=7 c=7 "},
      {"an earlier waiter may drop the value and every later frame", nullptr,
       Reaction::dropEverything, "a=7 "},
      {"a wait begun after the value came ends at once", nullptr, Reaction::waitAgain,
       "a=7 a2=7 b=7 c=7 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = std::make_shared<Scene>();
    for (const char* name : {"a", "b", "c"}) {
      auto& frame = scene->frames[name];
      // The task is stored in the map before it starts, so the reactions find it there by name.
      // Starting them in turn fixes the waiting order as a, b, c.
      frame = waiter(name, scene, name == std::string("a") ? c.firstReaction : Reaction::nothing);
      frame.start();
    }
    EXPECT_TRUE(scene->shot->isWaiting());
    if (c.destroyedBefore) scene->frames.erase(c.destroyedBefore);
    EXPECT_EQ(scene->trace, "");

    // Not a copy: one case drops this very handle, and the last, from inside `complete`.
    scene->shot->complete(7);

    EXPECT_EQ(scene->trace, c.expected);
    // Empty in the case where the first waiter dropped the handle.
    if (scene->shot) {
      EXPECT_TRUE(scene->shot->isCompleted());
      EXPECT_FALSE(scene->shot->isWaiting());
    }
    // Frames erased on the way are not in the map any more; the ones left must have run to their
    // end.
    for (const auto& [name, frame] : scene->frames) EXPECT_TRUE(frame.done()) << name;
    scene->frames.clear();  // each frame holds the scene
  }
}

TEST(OneShotTest, CopiesShareOneValueAndAWaitAfterItEndsAtOnce) {
  const OneShot<std::string> original;
  const OneShot<std::string> copy = original;
  EXPECT_FALSE(copy.isCompleted());
  EXPECT_FALSE(copy.isWaiting());
  auto before = original.wait();
  before.start();
  EXPECT_TRUE(copy.isWaiting());

  // Completes through one handle while the waiter came through the other, which shows that copies
  // share their state.
  copy.complete("ready");
  ASSERT_TRUE(before.done());
  EXPECT_EQ(before.result(), "ready");
  EXPECT_TRUE(original.isCompleted());

  auto after = copy.wait();
  after.start();
  ASSERT_TRUE(after.done());
  EXPECT_EQ(after.result(), "ready");
}

TEST(OneShotTest, AVoidOneShotIsAPlainEvent) {
  const OneShot<> event;
  auto waiting = event.wait();
  waiting.start();
  EXPECT_FALSE(waiting.done());
  event.complete();
  EXPECT_TRUE(waiting.done());
  // A void result carries no value, but asking for it would rethrow an exception that had ended
  // the task.
  EXPECT_NO_THROW(waiting.result());
}

TEST(OneShotTest, ASecondCompletionIsAMistakeAndChangesNothing) {
  const OneShot<int> shot;
  shot.complete(1);
  // The throw must leave the first value in place: the wait below still gives 1, not 2.
  EXPECT_THROW(shot.complete(2), std::logic_error);
  auto waiting = shot.wait();
  waiting.start();
  ASSERT_TRUE(waiting.done());
  EXPECT_EQ(waiting.result(), 1);

  const OneShot<> event;
  event.complete();
  EXPECT_THROW(event.complete(), std::logic_error);
}
