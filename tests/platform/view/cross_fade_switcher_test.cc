/*
 * Switches a CrossFadeSwitcher between plain coloured children and checks opacity, scale, drawn
 * pixels and the moment each outgoing child is let go. A switch starts the transition, advancing
 * the fixture's clock moves it along, and waitFrames lets GTK lay out and draw before pixels are
 * read. A DestroyCounter tells a child that was destroyed from one that was merely taken out of
 * the container.
 */
#include "view/cross_fade_switcher.h"

#include "screen_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace pellora::view {
namespace {

using namespace std::chrono_literals;
using testing::DestroyCounter;
using testing::hasTickCallback;
using testing::Rendering;
using testing::solid;

class CrossFadeSwitcherTest : public testing::ScreenTest {
 protected:
  // Only a_ is inside from the start; b_ and c_ stay outside until a test switches to them.
  void SetUp() override {
    switcher_ = CrossFadeSwitcher::create();
    a_ = destroyed_.watch(solid(1, 0, 0));
    b_ = destroyed_.watch(solid(0, 1, 0));
    c_ = destroyed_.watch(solid(0, 0, 1));
    gtk_container_add(GTK_CONTAINER(switcher_), a_);
    showInWindow(switcher_);
  }

  // The incoming child follows the first curve and the outgoing one the second; 0.96 is the scale
  // at the faint end of both.
  void switchTo(GtkWidget* child) {
    CrossFadeSwitcher::switchTo(switcher_, child, 350ms, Curves::easeOutCubic, Curves::easeInCubic,
                                0.96);
  }
  double opacity(GtkWidget* child) {
    const auto look = CrossFadeSwitcher::lookOf(switcher_, child);
    // A child the switcher no longer holds, or does not hold yet, has no look. Counting that as 0
    // lets a test sample all children alike.
    return look ? look->opacity : 0.0;
  }

  GtkWidget* switcher_ = nullptr;
  DestroyCounter destroyed_;
  GtkWidget* a_ = nullptr;
  GtkWidget* b_ = nullptr;
  GtkWidget* c_ = nullptr;
};

TEST_F(CrossFadeSwitcherTest, FadesAndScalesBothChildrenAboutTheCentreThenDropsTheOutgoingOne) {
  EXPECT_FALSE(hasTickCallback(switcher_));
  switchTo(b_);
  EXPECT_TRUE(hasTickCallback(switcher_));
  EXPECT_EQ(CrossFadeSwitcher::current(switcher_), b_);

  // Half of the 350 ms, so both curves are read at 0.5. The outgoing opacity is the curve's own
  // value there, not 1 less that value.
  clock_.advance(175ms);
  const CrossFadeLook in = *CrossFadeSwitcher::lookOf(switcher_, b_);
  const CrossFadeLook out = *CrossFadeSwitcher::lookOf(switcher_, a_);
  const double tIn = Curves::easeOutCubic.transform(0.5);
  const double tOut = Curves::easeInCubic.transform(0.5);
  EXPECT_DOUBLE_EQ(in.opacity, tIn);
  // Scale follows opacity between 0.96 and 1: an opacity of 0.5 would give 0.98.
  EXPECT_DOUBLE_EQ(in.scale, 0.96 + 0.04 * tIn);
  EXPECT_DOUBLE_EQ(out.opacity, tOut);
  EXPECT_DOUBLE_EQ(out.scale, 0.96 + 0.04 * tOut);
  {
    // Near the left edge only the larger incoming child reaches; both meet in the middle.
    waitFrames(switcher_);  // lays the incoming child out; the clock stands still
    Rendering frame(switcher_);
    const int w = gtk_widget_get_allocated_width(switcher_);
    const int h = gtk_widget_get_allocated_height(switcher_);
    EXPECT_NEAR(frame.alpha(2, h / 2), 255 * tIn, 3);
    // The mask keeps the red and blue bytes of an ARGB pixel and drops alpha and green.
    EXPECT_EQ(frame.pixel(2, h / 2) & 0x00FF00FFu, 0u) << "only green at the edge";
    // The incoming child lies over the outgoing one, which shows only through what the upper one
    // leaves open. With opacities of 0.8 and 0.2 that would be 0.8 + 0.2 * 0.2 = 0.84. The
    // tolerance of 3 leaves room for rounding to bytes.
    EXPECT_NEAR(frame.alpha(w / 2, h / 2), 255 * (tIn + tOut * (1 - tIn)), 3);
    EXPECT_GT((frame.pixel(w / 2, h / 2) >> 16) & 0xFF, 0u) << "the outgoing red shows through";
  }

  clock_.advance(175ms);
  EXPECT_EQ(CrossFadeSwitcher::lookOf(switcher_, a_), std::nullopt);
  EXPECT_EQ(destroyed_.count(), 1) << "nobody else held the outgoing child";
  EXPECT_FALSE(hasTickCallback(switcher_));
  EXPECT_FALSE(CrossFadeSwitcher::isAnimating(switcher_));
  waitFrames(switcher_);
  Rendering frame(switcher_);
  // Opaque green in the very corner shows that the child is back at full size as well as at full
  // opacity.
  EXPECT_EQ(frame.pixel(0, 0), 0xFF00FF00u);
}

TEST_F(CrossFadeSwitcherTest, AChildThatPaintsItsOwnOpacityIsHandedTheFadesOpacity) {
  // Paints blue with the opacity it is handed, and remembers what it was handed.
  GtkWidget* own = gtk_drawing_area_new();
  // A lambda handed over as a C callback cannot capture, so the value is kept in a static. No
  // opacity is negative, so -1 would show that nothing was drawn.
  static double handed = -1;
  g_signal_connect(own, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr) -> gboolean {
                     handed = CrossFadeSwitcher::opacityWhileDrawing(widget);
                     cairo_set_source_rgb(cr, 0, 0, 1);
                     cairo_paint_with_alpha(cr, handed);
                     return FALSE;
                   }),
                   nullptr);
  CrossFadeSwitcher::paintOwnOpacity(own);
  switchTo(own);
  clock_.advance(175ms);
  // The handler runs only when a frame is drawn, so the clock must be advanced before this wait
  // and the value read after it.
  waitFrames(switcher_);
  const double tIn = Curves::easeOutCubic.transform(0.5);
  EXPECT_DOUBLE_EQ(handed, tIn);
  {
    Rendering frame(switcher_);
    // Where only the incoming child reaches, its own opacity is all there is: no group adds a
    // second one.
    EXPECT_NEAR(frame.alpha(2, gtk_widget_get_allocated_height(switcher_) / 2), 255 * tIn, 3);
  }
  EXPECT_EQ(CrossFadeSwitcher::opacityWhileDrawing(own), 1.0) << "only while it is drawn";

  clock_.advance(175ms);
  waitFrames(switcher_);
  // With the transition over, the child is still told what to paint with, now full opacity.
  EXPECT_EQ(handed, 1.0);
}

// Opacities sampled every 5 ms through switches that arrive mid-transition, including one back
// to a child that is still fading out: no sample may jump.
TEST_F(CrossFadeSwitcherTest, ASwitchMidTransitionCarriesOnFromTheCurrentValues) {
  // The opacity each child had at the last sample. Only a_ is showing before the first switch.
  std::map<GtkWidget*, double> last{{a_, 1.0}, {b_, 0.0}, {c_, 0.0}};
  const auto sampleFor = [&](std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 5ms) {
      clock_.advance(5ms);
      for (auto& [child, before] : last) {
        // Each child is compared with its own last sample, also across switches, so a restart from
        // 0 or 1 would be caught.
        const double now = opacity(child);
        // The steepest of the curves moves about 0.04 in 5 ms of 350.
        EXPECT_LE(std::abs(now - before), 0.05) << "a child jumped";
        before = now;
      }
    }
  };
  // The clock does not move between the two readings, so any difference comes from the switch
  // itself.
  const auto switchKeepingValues = [&](GtkWidget* child) {
    std::map<GtkWidget*, double> before;
    for (const auto& [w, o] : last) before[w] = opacity(w);
    switchTo(child);
    for (const auto& [w, o] : before)
      EXPECT_DOUBLE_EQ(opacity(w), o) << "values kept at the switch";
  };

  switchTo(b_);
  sampleFor(100ms);
  const double bBefore = opacity(b_);
  ASSERT_GT(bBefore, 0.3);
  // The second switch comes 100 ms into the first, while b_ is still coming in and a_ is going
  // out, so three children are on their way at once.
  switchKeepingValues(c_);
  sampleFor(20ms);
  EXPECT_LT(opacity(b_), bBefore) << "the interrupted child turned back";
  EXPECT_GT(opacity(b_), 0.0);

  const double aBefore = opacity(a_);
  ASSERT_GT(aBefore, 0.0) << "a is still fading out";
  // a_ is already inside the switcher, so this switch must turn it round instead of adding it a
  // second time.
  switchKeepingValues(a_);
  sampleFor(20ms);
  EXPECT_GT(opacity(a_), aBefore) << "the same child comes back from where it was";
  EXPECT_EQ(CrossFadeSwitcher::current(switcher_), a_);

  // Longer than the 350 ms of a switch, so every transition still under way has ended.
  sampleFor(400ms);
  EXPECT_EQ(opacity(a_), 1.0);
  EXPECT_EQ(CrossFadeSwitcher::lookOf(switcher_, b_), std::nullopt);
  EXPECT_EQ(CrossFadeSwitcher::lookOf(switcher_, c_), std::nullopt);
  EXPECT_EQ(destroyed_.count(), 2) << "b and c; a was never let go";
  EXPECT_FALSE(hasTickCallback(switcher_));
}

TEST_F(CrossFadeSwitcherTest, AChildSomebodyHoldsIsOnlyTakenOutAndCanComeBack) {
  // This extra reference is what keeps a_ alive once the switcher has dropped it.
  g_object_ref(a_);
  switchTo(b_);
  clock_.advance(350ms);
  EXPECT_EQ(gtk_widget_get_parent(a_), nullptr);
  EXPECT_EQ(destroyed_.count(), 0);

  switchTo(a_);
  // The switcher has a_ as its child again, so the test can give up its own reference without
  // losing the widget.
  g_object_unref(a_);
  clock_.advance(350ms);
  EXPECT_EQ(CrossFadeSwitcher::current(switcher_), a_);
  EXPECT_EQ(destroyed_.count(), 1) << "b";
}

TEST_F(CrossFadeSwitcherTest, SwitchesAtOnceWhileNotOnScreenAndToNothing) {
  // With nothing coming in, the old child still fades out over the full time before it is
  // destroyed.
  switchTo(nullptr);
  EXPECT_TRUE(CrossFadeSwitcher::isAnimating(switcher_));
  clock_.advance(350ms);
  EXPECT_EQ(CrossFadeSwitcher::current(switcher_), nullptr);
  EXPECT_EQ(destroyed_.count(), 1);

  // No container takes this switcher, so the test sinks the floating reference and owns the widget
  // until the unref below.
  GtkWidget* offScreen = g_object_ref_sink(CrossFadeSwitcher::create());
  CrossFadeSwitcher::switchTo(offScreen, b_, 350ms, Curves::easeOutCubic, Curves::easeInCubic, 0);
  // The clock is not advanced between the two switches: off screen the first is already complete,
  // so b_ is replaced and destroyed on the spot.
  CrossFadeSwitcher::switchTo(offScreen, c_, 350ms, Curves::easeOutCubic, Curves::easeInCubic, 0);
  EXPECT_FALSE(CrossFadeSwitcher::isAnimating(offScreen));
  EXPECT_EQ(destroyed_.count(), 2) << "b went at once";
  EXPECT_EQ(CrossFadeSwitcher::lookOf(offScreen, c_)->opacity, 1.0);
  // Destroying the switcher takes c_ with it, which brings the count to all three children.
  gtk_widget_destroy(offScreen);
  g_object_unref(offScreen);
  EXPECT_EQ(destroyed_.count(), 3);
}

}  // namespace
}  // namespace pellora::view
