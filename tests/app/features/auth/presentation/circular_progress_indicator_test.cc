#include "features/auth/presentation/circular_progress_indicator.h"

#include "screen_test.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace pellora {
namespace {

// The regions a top-level window is asked to redraw, in its own coordinates: every
// gtk_widget_queue_draw inside it ends up here.
class Invalidations {
 public:
  explicit Invalidations(GtkWidget* toplevel) : window_(gtk_widget_get_window(toplevel)) {
    g_object_set_data(G_OBJECT(window_), kKey, this);
    gdk_window_set_invalidate_handler(window_, [](GdkWindow* window, cairo_region_t* region) {
      auto* self = static_cast<Invalidations*>(g_object_get_data(G_OBJECT(window), kKey));
      cairo_rectangle_int_t extents;
      cairo_region_get_extents(region, &extents);
      self->regions_.push_back(extents);
    });
  }
  Invalidations(const Invalidations&) = delete;
  Invalidations& operator=(const Invalidations&) = delete;
  ~Invalidations() {
    gdk_window_set_invalidate_handler(window_, nullptr);
    g_object_set_data(G_OBJECT(window_), kKey, nullptr);
  }

  const std::vector<cairo_rectangle_int_t>& regions() const { return regions_; }
  void clear() { regions_.clear(); }

 private:
  static constexpr const char* kKey = "pellora-test-invalidations";
  GdkWindow* window_;
  std::vector<cairo_rectangle_int_t> regions_;
};

class CircularProgressIndicatorTest : public testing::ScreenTest {
 protected:
  // The indicator under a line of text in a window much larger than itself.
  GtkWidget* showIndicator(int side, double strokeWidth) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Waiting for approval..."), FALSE, FALSE, 0);
    GtkWidget* indicator = CircularProgressIndicator::create(side, strokeWidth);
    gtk_box_pack_start(GTK_BOX(box), indicator, FALSE, FALSE, 0);
    window_ = showInWindow(box, 320, 240);
    waitFrames(window_);
    return indicator;
  }

  // Lets the window draw until a few frames in a row ask for nothing (the first frames after a
  // window appears may redraw all of it, for focus and the like).
  void settle(Invalidations& invalidations) {
    for (int quiet = 0, frames = 0; quiet < 3 && frames < 100; ++frames) {
      invalidations.clear();
      waitFrames(window_, 1);
      quiet = invalidations.regions().empty() ? quiet + 1 : 0;
    }
    ASSERT_TRUE(invalidations.regions().empty()) << "the window never stops redrawing";
  }

  GtkWidget* window_ = nullptr;
};

TEST_F(CircularProgressIndicatorTest, RedrawsOnlyItsOwnSquareOncePerFramePeriodOfTheClock) {
  const struct {
    int side;
    double strokeWidth;
    async::Duration framePeriod;
    std::size_t framesPerSecond;
  } cases[] = {
      {36, 4, 16'667us, 60},  // the loading body's
      {18, 2, 33'334us, 30},  // the device code card's, on screen for as long as nobody approves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.side << " px");
    GtkWidget* indicator = showIndicator(c.side, c.strokeWidth);
    EXPECT_EQ(CircularProgressIndicator::framePeriod(c.side), c.framePeriod);
    Invalidations invalidations(window_);
    settle(invalidations);

    // While the clock stands still the arc stays where it is: frames go by, nothing is redrawn.
    waitFrames(window_, 5);
    EXPECT_TRUE(invalidations.regions().empty());

    // A second of the clock, one display frame at a time with a frame drawn after each step.
    for (int step = 0; step < 60; ++step) {
      clock_.advance(16'667us);
      waitFrames(window_, 1);
    }
    EXPECT_EQ(invalidations.regions().size(), c.framesPerSecond);
    GtkAllocation square;
    gtk_widget_get_allocation(indicator, &square);
    EXPECT_EQ(square.width, c.side);
    for (const auto& region : invalidations.regions()) {
      EXPECT_EQ(region.x, square.x);
      EXPECT_EQ(region.y, square.y);
      EXPECT_EQ(region.width, square.width);
      EXPECT_EQ(region.height, square.height);
    }
    gtk_widget_hide(window_);
  }
}

TEST_F(CircularProgressIndicatorTest, KeepsATimerOnlyWhileOnScreen) {
  const std::size_t before = clock_.pendingTimers();
  GtkWidget* indicator = showIndicator(18, 2);
  EXPECT_EQ(clock_.pendingTimers(), before + 1);
  gtk_widget_hide(indicator);
  EXPECT_EQ(clock_.pendingTimers(), before);
  gtk_widget_show(indicator);
  EXPECT_EQ(clock_.pendingTimers(), before + 1);
  closeWindow(window_);
  EXPECT_EQ(clock_.pendingTimers(), before);
}

}  // namespace
}  // namespace pellora
