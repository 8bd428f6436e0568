/*
 * Attaches an AnimationController to a real widget in a window and checks that it reports changes
 * with the widget's frames, and that its tick callback is there only while it moves. Frames pass
 * in real time while the animation's clock is moved by hand.
 */
#include "view/animation_controller.h"

#include "screen_test.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pellora::view {
namespace {

using namespace std::chrono_literals;
using testing::hasTickCallback;

class AnimationFramesTest : public testing::ScreenTest {};

TEST_F(AnimationFramesTest, ReportsEveryFrameWhileMovingAndHasNoTickCallbackAtRest) {
  GtkWidget* area = gtk_drawing_area_new();
  showInWindow(area);
  AnimationController controller(area, 300ms);
  int changes = 0;
  controller.setOnChanged([&] { ++changes; });
  EXPECT_FALSE(hasTickCallback(area));

  controller.forward();
  EXPECT_TRUE(hasTickCallback(area));
  // The clock stands still here, so the reports counted come from frames alone.
  waitFrames(area, 3);
  EXPECT_GE(changes, 2) << "one report per frame";
  EXPECT_EQ(controller.value(), 0.0) << "time is the clock's, not the frames'";

  clock_.advance(300ms);
  EXPECT_FALSE(hasTickCallback(area));
  EXPECT_EQ(controller.status(), AnimationStatus::completed);
  // The count is taken after the landing report, so further frames must not add to it.
  const int atRest = changes;
  waitFrames(area, 2);
  EXPECT_EQ(changes, atRest);
}

}  // namespace
}  // namespace pellora::view
