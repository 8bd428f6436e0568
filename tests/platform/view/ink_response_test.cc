#include "view/ink_response.h"

#include "screen_test.h"
#include "view/style_sheet.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

using namespace std::chrono_literals;

namespace pellora::view {
namespace {

using Corners = InkResponse::Corners;

// Black buttons with blue content, nothing else of the desktop theme: the ink is all there is to
// see on them. A 10 % layer of blue over black is (0, 0, 26).
constexpr char kCss[] = R"css(
button.ink-test {
  background-image: none; background-color: #000000; color: #0000ff; border: none;
  box-shadow: none; border-radius: 0; padding: 0; min-width: 0; min-height: 0;
}
)css";

constexpr std::uint32_t kBlack = 0xFF000000;

int blueAt(const testing::Rendering& image, int x, int y) {
  return static_cast<int>(image.pixel(x, y) & 0xFF);
}

class InkResponseTest : public testing::ScreenTest {
 protected:
  // A button of its own size in a window, with the ink attached.
  GtkWidget* showButton(int width, int height, std::optional<Corners> corners) {
    installStyleSheet(gdk_screen_get_default(), "pellora-ink-test", kCss,
                      GTK_STYLE_PROVIDER_PRIORITY_USER);
    GtkWidget* button = gtk_button_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "ink-test");
    gtk_widget_set_size_request(button, width, height);
    // Focus only where a test gives it: a focused button shows its focus layer.
    gtk_widget_set_can_focus(button, FALSE);
    gtk_widget_set_halign(button, GTK_ALIGN_START);
    gtk_widget_set_valign(button, GTK_ALIGN_START);
    InkResponse::attach(button, corners);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_margin_start(box, 20);
    gtk_widget_set_margin_top(box, 20);
    gtk_container_add(GTK_CONTAINER(box), button);
    window_ = showInWindow(box, width + 80, height + 80);
    return button;
  }

  // (x, y) of the button in its window.
  void clickButtonAt(GtkWidget* button, int x, int y) {
    int wx = 0;
    int wy = 0;
    gtk_widget_translate_coordinates(button, window_, x, y, &wx, &wy);
    testing::clickAt(window_, wx, wy);
  }

  GtkWidget* window_ = nullptr;
};

TEST_F(InkResponseTest, APressSplashesFromThePointerAndLeavesNothingAfter617Ms) {
  GtkWidget* button = showButton(160, 48, Corners::all(12));
  const std::size_t timersBefore = clock_.pendingTimers();

  clickButtonAt(button, 30, 12);
  auto splashes = InkResponse::splashes(button);
  ASSERT_EQ(splashes.size(), 1u);
  EXPECT_DOUBLE_EQ(splashes[0].centerX, 30);
  EXPECT_DOUBLE_EQ(splashes[0].centerY, 12);
  EXPECT_EQ(splashes[0].radius, 0);

  clock_.advance(100ms);
  splashes = InkResponse::splashes(button);
  ASSERT_EQ(splashes.size(), 1u);
  const SparkleSplash::Look expected = SparkleSplash::lookAt(160, 48, 30, 12, 100ms);
  EXPECT_DOUBLE_EQ(splashes[0].radius, expected.radius);
  EXPECT_DOUBLE_EQ(splashes[0].centerX, expected.centerX);
  EXPECT_TRUE(testing::hasTickCallback(button)) << "a running splash asks for frames";

  // The pointer has gone and the button was let go long ago: the splash runs on regardless.
  testing::movePointerAway();
  testing::pumpMainContext();
  clock_.advance(416ms);
  EXPECT_EQ(InkResponse::splashes(button).size(), 1u);
  clock_.advance(101ms);
  EXPECT_TRUE(InkResponse::splashes(button).empty());
  EXPECT_FALSE(InkResponse::isAnimating(button));
  EXPECT_EQ(clock_.pendingTimers(), timersBefore) << "a timer outlived the splash";
  EXPECT_FALSE(testing::hasTickCallback(button));

  // And nothing of it is drawn.
  const testing::Rendering image(button);
  for (const auto& [x, y] : {std::pair{30, 12}, {80, 24}, {150, 40}}) {
    EXPECT_EQ(image.pixel(x, y), kBlack) << x << "," << y;
  }
}

TEST_F(InkResponseTest, EnterAndSpaceSplashFromTheCentre) {
  GtkWidget* button = showButton(160, 48, Corners::all(12));
  gtk_widget_set_can_focus(button, TRUE);
  gtk_widget_grab_focus(button);
  for (const unsigned long key : {XK_Return, XK_space, XK_KP_Enter}) {
    SCOPED_TRACE(key);
    testing::pressKey(window_, key);
    const auto splashes = InkResponse::splashes(button);
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_DOUBLE_EQ(splashes[0].centerX, 80);
    EXPECT_DOUBLE_EQ(splashes[0].centerY, 24);
    clock_.advance(SparkleSplash::duration);
    EXPECT_TRUE(InkResponse::splashes(button).empty());
  }
}

TEST_F(InkResponseTest, TheWaveIsClippedToTheControlsShape) {
  const struct {
    const char* name;
    int width;
    int height;
    std::optional<Corners> corners;
    std::pair<int, int> outside;
    std::pair<int, int> inside;
  } cases[] = {
      // An icon button: a 48 px square rounded to a circle.
      {"circle", 48, 48, Corners::all(24), {3, 3}, {24, 2}},
      {"rounded rectangle", 160, 48, Corners::all(16), {1, 1}, {16, 1}},
      // The first segment of a segmented button: only its left corners are round.
      {"first segment", 120, 40, Corners{20, 0, 0, 20}, {2, 2}, {118, 1}},
      // From the CSS: a radius of 0, a plain rectangle.
      {"css", 100, 40, std::nullopt, {-1, -1}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget* button = showButton(c.width, c.height, c.corners);
    // At 30 % of its time the wave covers the whole control at full strength; the specks' ring
    // lies beyond the control's corners.
    InkResponse::splash(button, c.width / 2.0, c.height / 2.0);
    clock_.advance(185ms);
    const testing::Rendering image(button);
    if (c.outside.first >= 0) {
      EXPECT_EQ(image.pixel(c.outside.first, c.outside.second), kBlack);
    }
    EXPECT_NEAR(blueAt(image, c.inside.first, c.inside.second), 26, 1);
    EXPECT_NEAR(blueAt(image, c.width / 2, c.height / 2), 26, 1);
    EXPECT_EQ(image.pixel(c.inside.first, c.inside.second) & 0xFFFF00, 0u) << "no specks here";
    clock_.advance(SparkleSplash::duration);
    closeWindow(window_);
  }
}

TEST_F(InkResponseTest, SpecksAreWhiteAndOnlyInTheRingAtTheWavesEdge) {
  GtkWidget* button = showButton(300, 300, Corners::all(0));
  InkResponse::splash(button, 150, 150);
  clock_.advance(90ms);  // 15 %: specks at full strength, the ring well inside the control
  const SparkleSplash::Look look = InkResponse::splashes(button).at(0);
  ASSERT_LT(look.radius + look.ringHalfWidth, 148);
  const testing::Rendering image(button);
  int inRing = 0;
  int elsewhere = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) {
      const bool bright = ((image.pixel(x, y) >> 16) & 0xFF) > 100;  // red: only the specks
      if (!bright) continue;
      const double distance = std::hypot(x + 0.5 - look.centerX, y + 0.5 - look.centerY);
      if (std::abs(distance - look.radius) <= look.ringHalfWidth + 1.5) {
        ++inRing;
      } else {
        ++elsewhere;
      }
    }
  }
  EXPECT_GT(inRing, 40) << "too few specks";
  EXPECT_EQ(elsewhere, 0);
  // Scattered, not a solid ring: most of the ring stays dark.
  const double ringArea = 2 * M_PI * look.radius * 2 * look.ringHalfWidth;
  EXPECT_LT(inRing, 0.5 * ringArea);
}

TEST_F(InkResponseTest, SeveralSplashesOverlapAndEachEndsOnItsOwn) {
  GtkWidget* button = showButton(160, 48, Corners::all(12));
  const std::size_t timersBefore = clock_.pendingTimers();
  InkResponse::splash(button, 10, 10);
  clock_.advance(100ms);
  InkResponse::splash(button, 150, 40);
  EXPECT_EQ(InkResponse::splashes(button).size(), 2u);
  clock_.advance(517ms);
  const auto left = InkResponse::splashes(button);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_DOUBLE_EQ(left[0].radius, SparkleSplash::lookAt(160, 48, 150, 40, 517ms).radius);
  clock_.advance(100ms);
  EXPECT_TRUE(InkResponse::splashes(button).empty());
  EXPECT_EQ(clock_.pendingTimers(), timersBefore);
}

TEST_F(InkResponseTest, StateLayersFadeInAndOutAtTheirOwnPace) {
  GtkWidget* button = showButton(160, 48, Corners::all(12));
  const auto set = [&](GtkStateFlags flag, bool on) {
    if (on) {
      gtk_widget_set_state_flags(button, flag, FALSE);
    } else {
      gtk_widget_unset_state_flags(button, flag);
    }
  };
  // Hover over 50 ms, pressed over 200 ms, both ways.
  set(GTK_STATE_FLAG_PRELIGHT, true);
  clock_.advance(25ms);
  EXPECT_NEAR(InkResponse::layers(button).hover, 0.04, 1e-3);
  clock_.advance(25ms);
  EXPECT_NEAR(InkResponse::layers(button).hover, 0.08, 1e-9);

  set(GTK_STATE_FLAG_ACTIVE, true);
  clock_.advance(100ms);
  EXPECT_NEAR(InkResponse::layers(button).pressed, 0.05, 1e-3);
  clock_.advance(100ms);
  EXPECT_NEAR(InkResponse::layers(button).pressed, 0.10, 1e-9);
  set(GTK_STATE_FLAG_ACTIVE, false);
  set(GTK_STATE_FLAG_PRELIGHT, false);
  clock_.advance(25ms);
  EXPECT_NEAR(InkResponse::layers(button).hover, 0.04, 1e-3);
  EXPECT_NEAR(InkResponse::layers(button).pressed, 0.0875, 1e-3);
  clock_.advance(175ms);
  EXPECT_EQ(InkResponse::layers(button).hover, 0);
  EXPECT_EQ(InkResponse::layers(button).pressed, 0);
  EXPECT_FALSE(InkResponse::isAnimating(button));

  // The keyboard focus shows as its 10 % layer, and GTK's dashed outline is gone.
  gtk_widget_set_can_focus(button, TRUE);
  gtk_widget_grab_focus(button);
  testing::pressKey(window_, XK_Shift_L);  // the window gets the focus, which becomes visible
  ASSERT_TRUE(gtk_widget_has_visible_focus(button));
  clock_.advance(50ms);
  EXPECT_NEAR(InkResponse::layers(button).focus, 0.10, 1e-9);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  GtkBorderStyle outline = GTK_BORDER_STYLE_SOLID;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "outline-style", &outline,
                        nullptr);
  EXPECT_EQ(outline, GTK_BORDER_STYLE_NONE);
  waitFrames(window_);  // the focus restyled the button: laid out again before it is drawn
  const testing::Rendering image(button);
  EXPECT_NEAR(blueAt(image, 80, 24), 26, 1);
}

}  // namespace
}  // namespace pellora::view
