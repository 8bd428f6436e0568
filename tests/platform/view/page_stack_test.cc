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
  void SetUp() override {
    stack_ = PageStack::create();
    board_ = destroyed_.watch(solid(1, 0, 0));
    settings_ = destroyed_.watch(solid(0, 1, 0));
    PageStack::replaceAll(stack_, {board_});
    window_ = showInWindow(stack_);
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

TEST_F(PageStackTest, APushedPageLiesOnTopAndThePageBeneathStaysAlive) {
  EXPECT_FALSE(hasTickCallback(stack_)) << "the first page shows at once";
  PageStack::push(stack_, settings_);
  EXPECT_TRUE(hasTickCallback(stack_));
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{board_, settings_}));

  clock_.advance(150ms);
  const double c = Curves::fastOutSlowIn.transform(0.5);
  const PageLook look = *PageStack::lookOf(stack_, settings_);
  EXPECT_DOUBLE_EQ(look.opacity, c);
  EXPECT_DOUBLE_EQ(look.offsetY, (1 - c) * PageStack::slideDistance);
  EXPECT_TRUE(drawn(board_));
  {
    waitFrames(stack_);  // lays the new page out; the clock stands still
    Rendering frame(stack_);
    const int w = gtk_widget_get_allocated_width(stack_);
    const auto green = [&](int y) { return (frame.pixel(w / 2, y) >> 8) & 0xFF; };
    EXPECT_EQ(green(2), 0u) << "the page slides in from below";
    EXPECT_NEAR(green(40), 255 * c, 3) << "over the board, faded";
    EXPECT_EQ(frame.alpha(w / 2, 2), 255) << "the board beneath";
  }

  clock_.advance(150ms);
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
  clock_.advance(300ms);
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
  clock_.advance(300ms);
  waitFrames(stack_);
  gtk_widget_grab_focus(entry);
  click(10, 10);
  ASSERT_EQ(below.presses, 1) << "clicks reach the page";

  PageStack::push(stack_, above);
  EXPECT_FALSE(gtk_widget_has_focus(entry)) << "keyboard focus left the covered page";
  clock_.advance(150ms);
  click(10, 10);
  EXPECT_EQ(corner.presses + below.presses, 1) << "nobody takes a click during the transition";
  clock_.advance(150ms);
  waitFrames(stack_);
  click(10, 10);
  click(150, 100);
  EXPECT_EQ(corner.presses, 1);
  EXPECT_EQ(below.presses, 1) << "the covered page takes no input";

  PageStack::pop(stack_);
  click(10, 10);
  EXPECT_EQ(corner.presses, 1) << "the leaving page takes no input";
  clock_.advance(300ms);
  waitFrames(stack_);
  click(10, 10);
  EXPECT_EQ(below.presses, 2);
}

// Opacities sampled every 5 ms through a pop that arrives in the middle of a push.
TEST_F(PageStackTest, APopDuringAPushTurnsBackFromWhereItIs) {
  PageStack::push(stack_, settings_);
  clock_.advance(120ms);
  const double reached = PageStack::lookOf(stack_, settings_)->opacity;
  PageStack::pop(stack_);
  double last = PageStack::lookOf(stack_, settings_)->opacity;
  EXPECT_DOUBLE_EQ(last, reached);
  for (int i = 0; i < 23; ++i) {
    clock_.advance(5ms);
    const double now = PageStack::lookOf(stack_, settings_)->opacity;
    EXPECT_LT(now, last);
    EXPECT_LE(last - now, 0.05) << "no jump";
    last = now;
  }
  clock_.advance(5ms);
  EXPECT_EQ(PageStack::lookOf(stack_, settings_), std::nullopt) << "back in the share of the time";
  EXPECT_EQ(destroyed_.count(), 1);
}

TEST_F(PageStackTest, RedirectsUseTheSameTransition) {
  PageStack::push(stack_, settings_);
  clock_.advance(300ms);

  // Back to a page beneath: the pages above it leave as by a pop.
  PageStack::replaceAll(stack_, {board_});
  EXPECT_TRUE(drawn(board_));
  EXPECT_LT(PageStack::lookOf(stack_, settings_)->opacity, 1.0 + 1e-9);
  clock_.advance(300ms);
  EXPECT_EQ(destroyed_.count(), 1);

  // To a new page: it comes in over everything; the old pages go once it covers them.
  GtkWidget* login = destroyed_.watch(solid(0, 0, 1));
  PageStack::replaceAll(stack_, {login});
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{login}));
  EXPECT_TRUE(drawn(board_)) << "still seen beneath the incoming page";
  clock_.advance(150ms);
  EXPECT_EQ(destroyed_.count(), 1);
  EXPECT_GT(PageStack::lookOf(stack_, login)->opacity, 0.5);
  clock_.advance(150ms);
  EXPECT_EQ(destroyed_.count(), 2) << "the board";
  EXPECT_FALSE(hasTickCallback(stack_));

  // Several pages at once: only the new top is seen coming in.
  GtkWidget* home = destroyed_.watch(solid(1, 1, 0));
  GtkWidget* more = destroyed_.watch(solid(0, 1, 1));
  PageStack::replaceAll(stack_, {home, more});
  EXPECT_FALSE(drawn(home));
  clock_.advance(300ms);
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{home, more}));
  EXPECT_EQ(destroyed_.count(), 3) << "login";

  // A new order: the page above the new top goes out of sight and stays beneath it.
  PageStack::replaceAll(stack_, {more, home});
  clock_.advance(300ms);
  EXPECT_EQ(PageStack::pages(stack_), (std::vector{more, home}));
  EXPECT_FALSE(drawn(more));
  EXPECT_EQ(destroyed_.count(), 3);
  PageStack::pop(stack_);
  EXPECT_TRUE(drawn(more));
}

}  // namespace
}  // namespace pellora::view
