#include "view/page_stack.h"

#include "view/curves.h"

#include "screen_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace pellora::view {
namespace {

using namespace std::chrono_literals;
using testing::DestroyCounter;
using testing::hasTickCallback;
using testing::Rendering;
using testing::solid;

// A page that counts the pointer presses reaching it, anywhere on its area.
struct CountingPage {
  GtkWidget* widget = nullptr;
  int presses = 0;

  explicit CountingPage(GtkWidget* content) {
    widget = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(widget), TRUE);
    gtk_container_add(GTK_CONTAINER(widget), content);
    g_signal_connect(widget, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, int* count) {
                       ++*count;
                       return TRUE;
                     }),
                     &presses);
  }
};

class PageStackTest : public testing::ScreenTest {
 protected:
  static constexpr int kWidth = 400;

  void SetUp() override {
    stack_ = PageStack::create();
    board_ = destroyed_.watch(solid(1, 0, 0));
    settings_ = destroyed_.watch(solid(0, 1, 0));
    PageStack::replaceAll(stack_, {board_});
    window_ = showInWindow(stack_, kWidth, 160);
    ASSERT_EQ(gtk_widget_get_allocated_width(stack_), kWidth);
  }

  // A real click through the X server at (x, y) of the window, handled before return.
  void click(int x, int y) { testing::clickAt(window_, x, y); }

  bool drawn(GtkWidget* page) { return PageStack::lookOf(stack_, page)->drawn; }

  GtkWidget* stack_ = nullptr;
  GtkWidget* window_ = nullptr;
  DestroyCounter destroyed_;
  GtkWidget* board_ = nullptr;
  GtkWidget* settings_ = nullptr;
};

// Where a page is at one instant: its offset as a share of the width, its opacity; or gone.
struct Expected {
  double shift;
  double opacity;
  bool gone = false;
};

struct Instant {
  double share;  // of the transition's time
  Expected settings;
  Expected board;
};

// Both pages at 0, 25, 50, 75 and 100 % of a transition that starts now and lasts `span`.
void expectInstants(GtkWidget* stack, GtkWidget* settings, GtkWidget* board,
                    std::chrono::microseconds span, const std::vector<Instant>& instants,
                    testing::VirtualClock& clock) {
  const double width = gtk_widget_get_allocated_width(stack);
  std::chrono::microseconds at{0};
  for (const Instant& instant : instants) {
    SCOPED_TRACE(::testing::Message() << instant.share * 100 << " %");
    const auto next = std::chrono::microseconds(std::llround(span.count() * instant.share));
    clock.advance(next - at);
    at = next;
    const struct {
      const char* name;
      GtkWidget* page;
      Expected expected;
    } pages[] = {{"settings", settings, instant.settings}, {"board", board, instant.board}};
    for (const auto& p : pages) {
      SCOPED_TRACE(p.name);
      const auto look = PageStack::lookOf(stack, p.page);
      if (p.expected.gone) {
        EXPECT_EQ(look, std::nullopt);
        continue;
      }
      ASSERT_NE(look, std::nullopt);
      EXPECT_NEAR(look->offsetX, p.expected.shift * width, 0.01);
      EXPECT_NEAR(look->opacity, p.expected.opacity, 1e-6);
    }
  }
}

// The expected shares come from an independent evaluation of the emphasized curve: 0.772831 at
// a quarter of the time, 0.950612 at a half, 0.991400 at three quarters.
TEST_F(PageStackTest, PushPopAndTurnAroundMoveAndFadeAsTheyShould) {
  constexpr double third = 1.0 / 3.0;
  constexpr auto whole = std::chrono::microseconds(PageStack::transitionDuration);

  SCOPED_TRACE("push");
  PageStack::push(stack_, settings_);
  expectInstants(stack_, settings_, board_, whole,
                 {{0.0, {0.25, 0.0}, {0.0, 1.0}},
                  {0.25, {0.227169 / 4, third}, {-0.772831 / 4, 0.0}},
                  {0.5, {0.049388 / 4, 2 * third}, {-0.950612 / 4, 0.0}},
                  {0.75, {0.008600 / 4, 1.0}, {-0.991400 / 4, 0.0}},
                  {1.0, {0.0, 1.0}, {-0.25, 0.0}}},
                 clock_);
  EXPECT_FALSE(drawn(board_));

  SCOPED_TRACE("pop");
  ASSERT_TRUE(PageStack::pop(stack_));
  expectInstants(stack_, settings_, board_, whole,
                 {{0.0, {0.0, 1.0}, {-0.25, 0.0}},
                  {0.25, {0.772831 / 4, 0.0}, {-0.227169 / 4, third}},
                  {0.5, {0.950612 / 4, 0.0}, {-0.049388 / 4, 2 * third}},
                  {0.75, {0.991400 / 4, 0.0}, {-0.008600 / 4, 1.0}},
                  {1.0, {0, 0, true}, {0.0, 1.0}}},
                 clock_);
  EXPECT_EQ(destroyed_.count(), 1) << "the popped page";

  SCOPED_TRACE("a push turned around half way");
  GtkWidget* again = destroyed_.watch(solid(0, 1, 0));
  PageStack::push(stack_, again);
  clock_.advance(whole / 2);
  ASSERT_TRUE(PageStack::pop(stack_));
  // From where the pages are, back in the time they have come.
  expectInstants(stack_, again, board_, whole / 2,
                 {{0.0, {0.049388 / 4, 2 * third}, {-0.950612 / 4, 0.0}},
                  {0.25, {0.784050 / 4, 0.0}, {-0.215950 / 4, third}},
                  {0.5, {0.953052 / 4, 0.0}, {-0.046948 / 4, 2 * third}},
                  {0.75, {0.991825 / 4, 0.0}, {-0.008175 / 4, 1.0}},
                  {1.0, {0, 0, true}, {0.0, 1.0}}},
                 clock_);
  EXPECT_EQ(destroyed_.count(), 2);
  EXPECT_FALSE(hasTickCallback(stack_));
  EXPECT_FALSE(PageStack::isAnimating(stack_));
}

TEST_F(PageStackTest, APushedPageLiesOnTopAndThePageBeneathStaysAlive) {
  // What the moving pages stand on: the stack's own background, blue here.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "pagestack { background-color: #0000ff; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(stack_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  EXPECT_FALSE(hasTickCallback(stack_)) << "the first page shows at once";
  waitFrames(stack_);
  EXPECT_EQ(Rendering(stack_).pixel(kWidth - 2, 5), 0xFFFF0000u) << "no ground at rest";
  PageStack::push(stack_, settings_);
  EXPECT_TRUE(hasTickCallback(stack_));
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{board_, settings_}));

  // A tenth of the way: the board, faded to 60 % and 9 px to the left, leaves a gap on the
  // right; the settings page, at 13 % and 91 px to the right, lies over both.
  clock_.advance(45ms);
  EXPECT_TRUE(drawn(board_));
  {
    waitFrames(stack_);  // lays the new page out; the clock stands still
    Rendering frame(stack_);
    const auto channels = [&](int x) {
      const std::uint32_t p = frame.pixel(x, 80);
      return std::vector<int>{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    };
    const double settingsOpacity = 0.1 / 0.75;
    const auto board = channels(40);
    EXPECT_NEAR(board[0], 153, 2) << "the board at 60 % on the ground";
    EXPECT_NEAR(board[2], 102, 2) << "the board at 60 % on the ground";
    const auto over = channels(200);
    EXPECT_NEAR(over[0], 153 * (1 - settingsOpacity), 2);
    EXPECT_NEAR(over[1], 255 * settingsOpacity, 2);
    const auto gap = channels(kWidth - 2);
    EXPECT_NEAR(gap[0], 0, 2) << "no board in the gap";
    EXPECT_NEAR(gap[2], 255 * (1 - settingsOpacity), 2);
  }

  clock_.advance(PageStack::transitionDuration);
  EXPECT_FALSE(hasTickCallback(stack_));
  EXPECT_FALSE(drawn(board_)) << "covered";
  EXPECT_EQ(gtk_widget_get_parent(board_), stack_);
  EXPECT_TRUE(gtk_widget_get_realized(board_));
  EXPECT_EQ(destroyed_.count(), 0);
  waitFrames(stack_);
  EXPECT_EQ(Rendering(stack_).pixel(5, 5), 0xFF00FF00u);

  EXPECT_TRUE(PageStack::pop(stack_));
  EXPECT_TRUE(drawn(board_)) << "revealed while the top page leaves";
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{board_}));
  clock_.advance(PageStack::transitionDuration);
  EXPECT_EQ(destroyed_.count(), 1) << "the popped page";
  EXPECT_EQ(PageStack::lookOf(stack_, settings_), std::nullopt);
  EXPECT_EQ(PageStack::top(stack_), board_);
  EXPECT_FALSE(PageStack::pop(stack_)) << "the last page stays";
  waitFrames(stack_);
  EXPECT_EQ(Rendering(stack_).pixel(5, 5), 0xFFFF0000u);
}

TEST_F(PageStackTest, InputGoesOnlyToTheTopPageAndNowhereDuringATransition) {
  GtkWidget* entry = gtk_entry_new();
  CountingPage below(entry);
  // The top page takes clicks only in its top-left corner; elsewhere it has no input window,
  // so a click there would reach whatever is mapped beneath.
  CountingPage corner(gtk_label_new("back"));
  gtk_widget_set_size_request(corner.widget, 40, 40);
  gtk_widget_set_halign(corner.widget, GTK_ALIGN_START);
  gtk_widget_set_valign(corner.widget, GTK_ALIGN_START);
  GtkWidget* above = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(above), corner.widget);
  gtk_widget_show_all(above);

  PageStack::replaceAll(stack_, {below.widget});
  clock_.advance(PageStack::transitionDuration);
  waitFrames(stack_);
  gtk_widget_grab_focus(entry);
  click(10, 10);
  ASSERT_EQ(below.presses, 1) << "clicks reach the page";

  PageStack::push(stack_, above);
  EXPECT_FALSE(gtk_widget_has_focus(entry)) << "keyboard focus left the covered page";
  clock_.advance(PageStack::transitionDuration / 2);
  click(10, 10);
  EXPECT_EQ(corner.presses + below.presses, 1) << "nobody takes a click during the transition";
  clock_.advance(PageStack::transitionDuration / 2);
  waitFrames(stack_);
  click(10, 10);
  click(150, 100);
  EXPECT_EQ(corner.presses, 1);
  EXPECT_EQ(below.presses, 1) << "the covered page takes no input";

  PageStack::pop(stack_);
  click(10, 10);
  EXPECT_EQ(corner.presses, 1) << "the leaving page takes no input";
  clock_.advance(PageStack::transitionDuration);
  waitFrames(stack_);
  click(10, 10);
  EXPECT_EQ(below.presses, 2);
}

TEST_F(PageStackTest, RedirectsUseTheSameTransition) {
  PageStack::push(stack_, settings_);
  clock_.advance(PageStack::transitionDuration);

  // Back to a page beneath: the pages above it leave as by a pop.
  PageStack::replaceAll(stack_, {board_});
  EXPECT_TRUE(drawn(board_));
  clock_.advance(PageStack::transitionDuration / 2);
  EXPECT_GT(PageStack::lookOf(stack_, settings_)->offsetX, 0.0) << "leaves to the right";
  EXPECT_LT(PageStack::lookOf(stack_, board_)->offsetX, 0.0) << "comes back from the left";
  clock_.advance(PageStack::transitionDuration / 2);
  EXPECT_EQ(destroyed_.count(), 1);

  // To a new page: it comes in over everything; the old pages go once it covers them.
  GtkWidget* login = destroyed_.watch(solid(0, 0, 1));
  PageStack::replaceAll(stack_, {login});
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{login}));
  EXPECT_TRUE(drawn(board_)) << "still seen beneath the incoming page";
  clock_.advance(PageStack::transitionDuration / 2);
  EXPECT_EQ(destroyed_.count(), 1);
  EXPECT_GT(PageStack::lookOf(stack_, login)->opacity, 0.5);
  EXPECT_LT(PageStack::lookOf(stack_, board_)->offsetX, 0.0) << "covered as by a push";
  clock_.advance(PageStack::transitionDuration / 2);
  EXPECT_EQ(destroyed_.count(), 2) << "the board";
  EXPECT_FALSE(hasTickCallback(stack_));

  // Several pages at once: only the new top is seen coming in.
  GtkWidget* home = destroyed_.watch(solid(1, 1, 0));
  GtkWidget* more = destroyed_.watch(solid(0, 1, 1));
  PageStack::replaceAll(stack_, {home, more});
  EXPECT_FALSE(drawn(home));
  clock_.advance(PageStack::transitionDuration);
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{home, more}));
  EXPECT_EQ(destroyed_.count(), 3) << "login";

  // A new order: the page above the new top goes out of sight and stays beneath it.
  PageStack::replaceAll(stack_, {more, home});
  clock_.advance(PageStack::transitionDuration);
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{more, home}));
  EXPECT_FALSE(drawn(more));
  EXPECT_EQ(destroyed_.count(), 3);
  PageStack::pop(stack_);
  EXPECT_TRUE(drawn(more));
}

}  // namespace
}  // namespace pellora::view
