#include "pointer_autohide.h"
#include "virtual_clock.h"
#include "x11_input.h"

// Before Xlib, whose macros (None, Bool) would clash with GoogleTest's names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>

#include <chrono>

namespace pellora::host {
namespace {

using namespace std::chrono_literals;
using pellora::testing::runUntil;

constexpr auto kIdle = std::chrono::seconds(3);

// A window whose whole content keeps every motion to itself, as a widget may; the pointer is
// moved by the X server's test extension and its shape read back from the server, a second
// client as a person's input and eyes would be.
class PointerAutoHideTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 300, 200);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    hide_pointer_when_idle(GTK_WINDOW(window_), kIdle);
    GtkWidget* greedy = gtk_event_box_new();
    gtk_widget_add_events(greedy, GDK_POINTER_MOTION_MASK);
    g_signal_connect(greedy, "motion-notify-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, int* count) -> gboolean {
                       ++*count;
                       return TRUE;
                     }),
                     &motions_);
    gtk_container_add(GTK_CONTAINER(window_), greedy);
    // Mapped for the X server, not only for GTK: a window mapped under a pointer that has already
    // moved gets no motion.
    bool mapped = false;
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, bool* seen) {
                       *seen = true;
                       return FALSE;
                     }),
                     &mapped);
    gtk_widget_show_all(window_);
    ASSERT_TRUE(runUntil([&] { return mapped; }));
  }

  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    pellora::testing::pumpMainContext();
    if (x_) XCloseDisplay(x_);
  }

  // Moves the pointer to (x, y) of the window and waits until the window has seen it.
  void moveTo(int x, int y) {
    const int before = motions_;
    pellora::testing::movePointerTo(x_, GDK_WINDOW_XID(gtk_widget_get_window(window_)), x, y);
    ASSERT_TRUE(runUntil([&] { return motions_ > before; })) << "the motion never arrived";
  }

  // Whether the pointer shows as anything at all where it is now.
  bool pointerVisible() {
    pellora::testing::pumpMainContext();
    // Whatever the window asked for has reached the server.
    gdk_display_sync(gtk_widget_get_display(window_));
    XFixesCursorImage* image = XFixesGetCursorImage(x_);
    if (image == nullptr) return true;
    bool visible = false;
    for (int i = 0; i < image->width * image->height; ++i) {
      if ((image->pixels[i] >> 24) != 0) visible = true;
    }
    XFree(image);
    return visible;
  }

  pellora::testing::VirtualClock clock_;
  Display* x_ = nullptr;
  GtkWidget* window_ = nullptr;
  int motions_ = 0;
};

TEST_F(PointerAutoHideTest, HidesThePointerAfterThreeStillSecondsAndShowsItAtTheNextMotion) {
  moveTo(150, 100);
  EXPECT_TRUE(pointerVisible());
  clock_.advance(kIdle - 1ms);
  EXPECT_TRUE(pointerVisible()) << "hidden too soon";
  clock_.advance(1ms);
  EXPECT_FALSE(pointerVisible());

  moveTo(160, 100);
  EXPECT_TRUE(pointerVisible()) << "a motion must bring the pointer back at once";
  clock_.advance(kIdle);
  EXPECT_FALSE(pointerVisible()) << "hides again after the next still stretch";
}

TEST_F(PointerAutoHideTest, EveryMotionStartsTheStillTimeAgain) {
  moveTo(150, 100);
  clock_.advance(2s);
  moveTo(151, 100);
  clock_.advance(2s);
  EXPECT_TRUE(pointerVisible()) << "four seconds after the first motion, two after the last";
  clock_.advance(1s);
  EXPECT_FALSE(pointerVisible());
}

}  // namespace
}  // namespace pellora::host
