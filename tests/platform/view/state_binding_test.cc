/*
 * Checks when a state binding calls its two callbacks. The react callback runs inside set() with
 * the previous and the next state, while the build callback runs later and gets only the latest
 * state. For a widget on screen the build waits for a frame through a tick callback, otherwise for
 * a turn of the main loop. The tests set values, let frames or turns pass and compare what was
 * recorded, also when the binding or its widget goes away first.
 */
#include "view/state_binding.h"

#include "async/clock.h"
#include "screen_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellora::view {
namespace {

using namespace std::chrono_literals;
using testing::hasTickCallback;

// The callbacks it hands out capture this, so a recorder must outlive the binding that uses them
// and must not move.
template <class State>
struct Recorder {
  std::vector<State> builds;
  // The previous state is empty for the first value set.
  std::vector<std::pair<std::optional<State>, State>> reactions;

  typename StateBinding<State>::Build build() {
    return [this](const State& s) { builds.push_back(s); };
  }
  typename StateBinding<State>::React react() {
    return [this](const std::optional<State>& p, const State& n) { reactions.emplace_back(p, n); };
  }
};

class StateBindingTest : public testing::ScreenTest {
 protected:
  void SetUp() override {
    label_ = gtk_label_new("");
    showInWindow(label_);
    // Lets the frames that come with showing the window pass before a test looks at tick
    // callbacks.
    waitFrames(label_);
  }

  GtkWidget* label_ = nullptr;
};

TEST_F(StateBindingTest, ReactsToEveryChangeAtOnceAndBuildsOncePerFrameFromTheLatest) {
  Recorder<int> seen;
  StateBinding<int> binding(label_, seen.build(), seen.react());
  EXPECT_FALSE(hasTickCallback(label_));

  binding.set(1);
  binding.set(2);
  binding.set(3);
  EXPECT_EQ(seen.reactions,
            (std::vector<std::pair<std::optional<int>, int>>{{std::nullopt, 1}, {1, 2}, {2, 3}}));
  EXPECT_TRUE(seen.builds.empty()) << "builds wait for the frame";
  EXPECT_TRUE(hasTickCallback(label_));

  waitFrames(label_);
  EXPECT_EQ(seen.builds, std::vector{3});
  EXPECT_FALSE(hasTickCallback(label_)) << "nothing scheduled while nothing changes";
}

// The overlay case: a number cleared and set again within one turn.
TEST_F(StateBindingTest, AValueThatComesBackWithinAFrameIsReactedToButNotBuiltAgain) {
  // The state is itself optional here, so the previous value is an optional in an optional: the
  // outer one says there was no state yet, the inner one that the state was empty.
  Recorder<std::optional<long>> seen;
  StateBinding<std::optional<long>> binding(label_, seen.build(), seen.react());
  binding.set(42);
  waitFrames(label_);
  ASSERT_EQ(seen.builds.size(), 1u);

  binding.set(std::nullopt);
  binding.set(42);
  waitFrames(label_);
  EXPECT_EQ(seen.builds.size(), 1u) << "no gap shown, nothing restarted";
  EXPECT_EQ(seen.reactions.size(), 3u);
}

// The sign-in case: a failure schedules a retry 4 s later, anything else cancels it. A new
// attempt that fails again within one frame must get a retry 4 s after the new failure.
TEST_F(StateBindingTest, AnErrorThatComesBackWithinAFrameStillSchedulesItsRetry) {
  enum class Kind { loading, error };
  int retries = 0;
  async::Timer retry;
  int builds = 0;
  StateBinding<Kind> binding(
      label_, [&](Kind) { ++builds; },
      [&](const std::optional<Kind>& previous, Kind next) {
        // An empty previous never equals a Kind, so the very first error gets past this line and
        // schedules its retry.
        if (previous == next) return;
        if (next == Kind::error) {
          retry = async::Timer::after(4s, [&] { ++retries; });
        } else {
          retry.cancel();
        }
      });
  binding.set(Kind::error);
  waitFrames(label_);
  // Counting the advances: the first failure at 0 s would retry at 4 s, the second at 2 s moves
  // that to 6 s. The advance to 4 s must therefore give no retry, and the one to 6 s exactly one.
  clock_.advance(2s);

  binding.set(Kind::loading);
  binding.set(Kind::error);
  waitFrames(label_);
  EXPECT_EQ(builds, 1) << "the screen never showed the attempt in between";
  clock_.advance(2s);
  EXPECT_EQ(retries, 0) << "the first failure's retry went with the new attempt";
  clock_.advance(2s);
  EXPECT_EQ(retries, 1);
}

TEST_F(StateBindingTest, AWidgetNotOnScreenBuildsFromAnIdleCallback) {
  GtkWidget* offScreen = g_object_ref_sink(gtk_label_new(""));
  Recorder<int> seen;
  {
    StateBinding<int> binding(offScreen, seen.build(), seen.react());
    binding.set(1);
    binding.set(2);
    pellora::testing::pumpMainContext();
    EXPECT_EQ(seen.builds, std::vector{2});

    binding.set(3);
    binding.flush();
    EXPECT_EQ(seen.builds, (std::vector{2, 3})) << "flushed at once";
    // Left pending, so that the end of the block destroys the binding with a build still due.
    binding.set(4);
  }
  pellora::testing::pumpMainContext();
  EXPECT_EQ(seen.builds, (std::vector{2, 3})) << "a dropped binding builds no more";
  g_object_unref(offScreen);
}

// A reaction may close the screen, and with it the binding; a widget may go with a build
// pending.
TEST_F(StateBindingTest, TheScreenMayGoFromAReactionOrWithABuildPending) {
  std::unique_ptr<StateBinding<int>> binding;
  binding = std::make_unique<StateBinding<int>>(
      label_, [](int) { FAIL() << "built after the screen went"; },
      [&binding](const std::optional<int>&, int next) {
        // This destroys the binding, and the running callback with it, inside set(2). So set()
        // must not touch its members after the reaction, and the build pending since set(1) has to
        // be dropped.
        if (next == 2) binding.reset();
      });
  binding->set(1);
  binding->set(2);
  EXPECT_EQ(binding, nullptr);
  EXPECT_FALSE(hasTickCallback(label_));

  GtkWidget* doomed = gtk_label_new("");
  g_object_ref_sink(doomed);
  // The test holds the only reference to the label, so the unref below finalizes it while the
  // binding lives on with a build pending.
  StateBinding<int> orphan(doomed, [](int) { FAIL() << "built for a widget that is gone"; });
  orphan.set(1);
  g_object_unref(doomed);
  pellora::testing::pumpMainContext();
}

}  // namespace
}  // namespace pellora::view
