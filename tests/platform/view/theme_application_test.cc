/*
 * Checks how styles and colours reach widgets: swapping a style sheet for a whole screen, mixing
 * two colours, and moving a widget's colour to a new target over time. Colours are 0xAARRGGBB.
 * Time comes from a clock the test advances, so the colour in the middle of a change has one exact
 * value.
 */
#include "view/color_transition.h"
#include "view/style_sheet.h"

#include "screen_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pellora::view {
namespace {

using namespace std::chrono_literals;
using testing::cssBackgroundOf;
using testing::hasTickCallback;

class ThemeApplicationTest : public testing::ScreenTest {};

TEST_F(ThemeApplicationTest, OneProviderIsSwappedForTheNextAndTakenOffAtTheEnd) {
  GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "probe");
  // Read before a sheet is installed: this is the background the box must return to whenever no
  // sheet sets one.
  const Argb unstyled = cssBackgroundOf(box);
  {
    StyleSheet styles(gdk_screen_get_default(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    EXPECT_TRUE(styles.swap(".probe { background-color: #102030; }"));
    EXPECT_EQ(cssBackgroundOf(box), 0xFF102030u);
    GtkCssProvider* first = styles.provider();
    EXPECT_TRUE(styles.swap(".probe { background-color: #102030; }"));
    EXPECT_EQ(styles.provider(), first) << "the same sheet is no change";

    // This sheet sets no background, so one left over from the sheet before would show in the next
    // check.
    EXPECT_TRUE(styles.swap(".probe { color: #FFFFFF; }"));
    EXPECT_EQ(cssBackgroundOf(box), unstyled) << "the old sheet is gone";

    std::string error;
    // The first rule is valid and the second misspells its property. One error must turn down the
    // whole sheet, or the box would get the new background.
    EXPECT_FALSE(
        styles.swap(".probe { background-color: #405060; } .probe { colr: red; }", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(cssBackgroundOf(box), unstyled) << "the sheet before stays";
    EXPECT_TRUE(styles.swap(".probe { background-color: #405060; }"));
    EXPECT_EQ(cssBackgroundOf(box), 0xFF405060u);
  }
  // Leaving the block destroyed the style sheet, which must have taken its provider off the
  // screen.
  EXPECT_EQ(cssBackgroundOf(box), unstyled);
  g_object_unref(box);
}

TEST(MixArgb, BlendsEachChannelOnItsOwn) {
  struct Case {
    Argb from, to;
    double t;
    Argb expected;
  };
  // Half of 0xFF is 127.5 and rounds up to 0x80; a quarter is 63.75 and gives 0x40. Alpha is mixed
  // like the other channels, and a t of 2.0 stops at the target.
  const std::vector<Case> cases{
      {0x00000000, 0xFFFFFFFF, 0.5, 0x80808080}, {0xFF102030, 0x80F0E0D0, 0.0, 0xFF102030},
      {0xFF102030, 0x80F0E0D0, 1.0, 0x80F0E0D0}, {0xFF000000, 0xFFFF0000, 0.25, 0xFF400000},
      {0x00FF00FF, 0xFF00FF00, 0.5, 0x80808080}, {0xFF000000, 0xFFFFFFFF, 2.0, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mixArgb(c.from, c.to, c.t), c.expected)
        << std::hex << c.from << " " << c.to << " " << c.t;
  }
}

TEST_F(ThemeApplicationTest, ACustomColourFollowsAChangeLinearlyOverTheThemeDuration) {
  GtkWidget* area = gtk_drawing_area_new();
  showInWindow(area);
  ColorTransition color(area, 0xFF000000);

  color.setTarget(0xFFC80000);
  EXPECT_TRUE(hasTickCallback(area));
  // Red goes from 0 to 0xC8, which is 200. It stands at 100, or 0x64, after 100 ms, so the whole
  // change takes 200 ms.
  clock_.advance(100ms);
  EXPECT_EQ(color.value(), 0xFF640000u);

  // A change in the middle starts from what is shown.
  color.setTarget(0xFF0000C8);
  EXPECT_EQ(color.value(), 0xFF640000u);
  // The second change gets its own 200 ms: half way, red has gone from 100 to 50 (0x32) and blue
  // from 0 to 100 (0x64).
  clock_.advance(100ms);
  EXPECT_EQ(color.value(), 0xFF320064u);
  clock_.advance(100ms);
  EXPECT_EQ(color.value(), 0xFF0000C8u);
  EXPECT_FALSE(hasTickCallback(area));

  // Off screen nobody would see the blend.
  GtkWidget* hidden = g_object_ref_sink(gtk_drawing_area_new());
  ColorTransition offScreen(hidden, 0xFF000000);
  offScreen.setTarget(0xFFFFFFFF);
  EXPECT_EQ(offScreen.value(), 0xFFFFFFFFu);
  EXPECT_FALSE(offScreen.isAnimating());
  g_object_unref(hidden);
}

}  // namespace
}  // namespace pellora::view
