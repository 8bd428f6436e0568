#include "burn_in_shift.h"
#include "screen_test.h"
#include "virtual_clock.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

namespace pellora::host {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr auto kPeriod = std::chrono::minutes(3);

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

// Content that fills its area in blue with one white 2x2 mark at its centre, to follow it in the
// window's pixels.
GtkWidget* markedContent() {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr) -> gboolean {
                     cairo_set_source_rgb(cr, 0, 0, 1);
                     cairo_paint(cr);
                     cairo_set_source_rgb(cr, 1, 1, 1);
                     cairo_rectangle(cr, gtk_widget_get_allocated_width(widget) / 2,
                                     gtk_widget_get_allocated_height(widget) / 2, 2, 2);
                     cairo_fill(cr);
                     return FALSE;
                   }),
                   nullptr);
  return area;
}

// What the X server shows in the window.
struct Screen {
  explicit Screen(GtkWidget* window)
      : pixels(gdk_pixbuf_get_from_window(gtk_widget_get_window(window), 0, 0, kWidth, kHeight)) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen() { g_clear_object(&pixels); }

  const guchar* at(int x, int y) const {
    return gdk_pixbuf_get_pixels(pixels) + y * gdk_pixbuf_get_rowstride(pixels) +
           x * gdk_pixbuf_get_n_channels(pixels);
  }
  bool blue(int x, int y) const {
    const guchar* p = at(x, y);
    return p[0] < 16 && p[1] < 16 && p[2] > 240;
  }
  std::optional<Point> mark() const {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const guchar* p = at(x, y);
        if (p[0] > 240 && p[1] > 240 && p[2] > 240) return Point{x, y};
      }
    }
    return std::nullopt;
  }
  // The content reaches every edge: no strip of the window behind it shows.
  bool coveredToTheEdges() const {
    for (const auto& [x, y] :
         {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}}) {
      if (!blue(x, y)) return false;
    }
    return true;
  }

  GdkPixbuf* pixels;
};

class BurnInShiftTest : public pellora::testing::ScreenTest {
 protected:
  void SetUp() override {
    shift_ = burn_in_shift_new(kPeriod);
    content_ = markedContent();
    gtk_container_add(GTK_CONTAINER(shift_), content_);
    window_ = showInWindow(shift_, kWidth, kHeight);
    waitFrames(window_);
    const auto mark = Screen(window_).mark();
    ASSERT_TRUE(mark) << "the mark was not drawn";
    rest_ = *mark;
  }

  std::optional<Point> mark() {
    waitFrames(window_);
    return Screen(window_).mark();
  }
  // Waits (in real time) for the mark to leave `from`; where it went.
  std::optional<Point> markMovedFrom(Point from) {
    std::optional<Point> now;
    runUntil(
        [&] {
          now = Screen(window_).mark();
          return now && *now != from;
        },
        2s);
    return now;
  }

  GtkWidget* shift_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  Point rest_{};
};

TEST_F(BurnInShiftTest, MovesTheWholeContentOnePixelEveryPeriodWithinFourPixelsOfItsPlace) {
  EXPECT_EQ(rest_, (Point{kWidth / 2, kHeight / 2})) << "at first the content is in its place";
  clock_.advance(kPeriod - 1ms);
  EXPECT_EQ(mark(), rest_) << "moved before the period was over";

  std::set<std::pair<int, int>> visited = {{0, 0}};
  Point previous = rest_;
  clock_.advance(1ms);
  // Long enough to cross every offset and a turn of the walk.
  for (int step = 1; step <= 125; ++step) {
    SCOPED_TRACE(step);
    const auto now = markMovedFrom(previous);
    ASSERT_TRUE(now && *now != previous) << "no step";
    EXPECT_EQ(std::abs(now->x - previous.x) + std::abs(now->y - previous.y), 1);
    EXPECT_LE(std::abs(now->x - rest_.x), kBurnInReach);
    EXPECT_LE(std::abs(now->y - rest_.y), kBurnInReach);
    const Screen screen(window_);
    EXPECT_TRUE(screen.coveredToTheEdges());
    // The content keeps its size: nothing in it is laid out again.
    EXPECT_EQ(gtk_widget_get_allocated_width(content_), kWidth + 2 * kBurnInReach);
    EXPECT_EQ(gtk_widget_get_allocated_height(content_), kHeight + 2 * kBurnInReach);
    visited.insert({now->x - rest_.x, now->y - rest_.y});
    previous = *now;
    clock_.advance(kPeriod);
  }
  EXPECT_EQ(visited.size(),
            static_cast<std::size_t>((2 * kBurnInReach + 1) * (2 * kBurnInReach + 1)));
}

TEST_F(BurnInShiftTest, ADueStepWaitsUntilNoAnimationRuns) {
  // An animation elsewhere in the window: a tick callback that redraws every frame.
  GtkWidget* animated = content_;
  const guint tick = gtk_widget_add_tick_callback(
      animated,
      [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
        gtk_widget_queue_draw(widget);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  clock_.advance(kPeriod);
  waitFrames(window_, 10);
  EXPECT_EQ(Screen(window_).mark(), rest_) << "moved in the middle of an animation";

  gtk_widget_remove_tick_callback(animated, tick);
  // No more time passes: the step only waited for a still frame.
  const auto moved = markMovedFrom(rest_);
  ASSERT_TRUE(moved && *moved != rest_) << "the step never came";
  EXPECT_EQ(std::abs(moved->x - rest_.x) + std::abs(moved->y - rest_.y), 1);
}

TEST_F(BurnInShiftTest, AStillWindowDrawsNothingAndAStepOnlyAFewFrames) {
  int frames = 0;
  GdkFrameClock* frameClock = gtk_widget_get_frame_clock(window_);
  const gulong handler =
      g_signal_connect(frameClock, "after-paint",
                       G_CALLBACK(+[](GdkFrameClock*, int* count) { ++*count; }), &frames);

  // Nothing is due: no frame at all in a while of real time.
  runUntil([] { return false; }, 250ms);
  EXPECT_EQ(frames, 0);

  clock_.advance(kPeriod);
  ASSERT_NE(markMovedFrom(rest_), rest_);
  runUntil([] { return false; }, 250ms);
  EXPECT_LE(frames, 3);
  g_signal_handler_disconnect(frameClock, handler);
}

}  // namespace
}  // namespace pellora::host
