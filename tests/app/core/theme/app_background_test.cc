/*
 * Runs the backdrop widget in a real GTK window and checks its layout, its painting and how it
 * takes a new theme. The fixture builds the window but leaves it hidden; a test calls show() when
 * it needs the widget on screen, which decides whether setTheme() blends over frames or applies at
 * once. Pixels are compared by drawing the widget and paintAppBackground() into two images of the
 * same size.
 */
#include "core/theme/app_background.h"

#include "core/theme/app_theme.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace pellora {
namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 400;

// Runs the main loop for a while, calling each() after every turn.
template <typename Each>
void pumpFor(std::chrono::milliseconds span, Each each) {
  // The monotonic clock counts microseconds, hence the factor 1000. The iteration does not block,
  // so each() also runs on idle turns, and the 2 ms sleep keeps the loop from spinning.
  const gint64 end = g_get_monotonic_time() + span.count() * 1000;
  while (g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    each();
    g_usleep(2000);
  }
}

// The caller owns the returned surface and has to destroy it.
cairo_surface_t* drawn(const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

// Largest channel difference between two images of the same size.
int largestDifference(cairo_surface_t* a, cairo_surface_t* b) {
  const int stride = cairo_image_surface_get_stride(a);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  int largest = 0;
  // Compares raw bytes, one per channel. Both surfaces must be kHeight rows high with the same
  // stride, as those from drawn() are.
  for (int i = 0; i < stride * kHeight; ++i) largest = std::max(largest, std::abs(pa[i] - pb[i]));
  return largest;
}

class AppBackgroundTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    child_ = gtk_drawing_area_new();  // draws nothing: the backdrop shows through
    gtk_widget_set_size_request(child_, 20, 20);
    background_ = AppBackground::create(child_, light_);
    gtk_container_add(GTK_CONTAINER(window_), background_);
  }
  // Destroying the toplevel also destroys the background and the child it contains.
  void TearDown() override { gtk_widget_destroy(window_); }

  void show() {
    gtk_widget_show_all(window_);
    // Gives GTK time to map the window and allocate sizes before a test reads them.
    pumpFor(std::chrono::milliseconds(200), [] {});
  }

  const Theme light_ = AppTheme::light(AppPalette::warm);
  const Theme dark_ = AppTheme::dark(AppPalette::green);
  GtkWidget* window_ = nullptr;
  GtkWidget* child_ = nullptr;
  GtkWidget* background_ = nullptr;
};

TEST_F(AppBackgroundTest, FillsItsSpaceAndPaintsTheBackdropBehindItsChild) {
  show();
  GtkAllocation own, child;
  gtk_widget_get_allocation(background_, &own);
  gtk_widget_get_allocation(child_, &child);
  EXPECT_EQ(own.width, kWidth);
  EXPECT_EQ(own.height, kHeight);
  EXPECT_EQ(child.x, own.x);
  EXPECT_EQ(child.y, own.y);
  EXPECT_EQ(child.width, own.width);
  EXPECT_EQ(child.height, own.height);

  cairo_surface_t* widget = drawn([&](cairo_t* cr) { gtk_widget_draw(background_, cr); });
  cairo_surface_t* expected =
      drawn([&](cairo_t* cr) { paintAppBackground(cr, kWidth, kHeight, light_); });
  EXPECT_LE(largestDifference(widget, expected), 1);
  cairo_surface_destroy(widget);
  cairo_surface_destroy(expected);
}

TEST_F(AppBackgroundTest, ThemeChangeOnScreenBlendsIntoTheNewTheme) {
  show();
  const AppBackgroundColors from = AppBackgroundColors::of(light_);
  const AppBackgroundColors to = AppBackgroundColors::of(dark_);

  AppBackground::setTheme(background_, dark_);
  EXPECT_EQ(AppBackground::shownColors(background_), from) << "nothing jumps before a frame";
  bool sawBlend = false;
  // The 600 ms have to outlast the blend, since the target colours are expected straight after.
  // Sampling after each turn is what can catch colours that match neither end.
  pumpFor(std::chrono::milliseconds(600), [&] {
    const AppBackgroundColors shown = AppBackground::shownColors(background_);
    if (shown != from && shown != to) sawBlend = true;
  });
  EXPECT_TRUE(sawBlend);
  EXPECT_EQ(AppBackground::shownColors(background_), to);

  cairo_surface_t* widget = drawn([&](cairo_t* cr) { gtk_widget_draw(background_, cr); });
  cairo_surface_t* expected =
      drawn([&](cairo_t* cr) { paintAppBackground(cr, kWidth, kHeight, dark_); });
  EXPECT_LE(largestDifference(widget, expected), 1);
  cairo_surface_destroy(widget);
  cairo_surface_destroy(expected);
}

TEST_F(AppBackgroundTest, ThemeChangeOffScreenTakesEffectAtOnce) {
  // Without show() there are no frames to blend over, and the check follows without pumping the
  // main loop.
  AppBackground::setTheme(background_, dark_);
  EXPECT_EQ(AppBackground::shownColors(background_), AppBackgroundColors::of(dark_));
}

}  // namespace
}  // namespace pellora
