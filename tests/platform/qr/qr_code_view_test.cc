/*
 * Shows the QR view in a real window and checks what it renders, both by decoding the picture and
 * by sampling pixels. The window is larger than the code's square, so centring can be told from
 * drawing at the origin. Each check takes a new rendering after the text or opacity has changed.
 */
#include "qr/qr_code_view.h"
#include "qr_decoder.h"
#include "screen_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace pellora::qr {
namespace {

using pellora::testing::Rendering;

class QrCodeViewTest : public pellora::testing::ScreenTest {
 protected:
  // The view alone in a window, allocated 300 by 260 around its 220 square.
  GtkWidget* shown() {
    // The square is 220 with a margin of 10. In a 300 by 260 area it is centred at (300 - 220) / 2
    // = 40 and (260 - 220) / 2 = 20.
    GtkWidget* view = QrCodeView::create(220, 10);
    gtk_widget_set_size_request(view, 300, 260);
    showInWindow(view, 300, 260);
    return view;
  }

  static std::vector<std::string> decoded(GtkWidget* view) {
    // The temporary rendering lives until the whole expression ends, so its surface remains valid
    // during the decoding.
    return pellora::testing::decodeQrCodes(Rendering(view).surface());
  }
};

TEST_F(QrCodeViewTest, ShowsTheCodeOfTheLatestTextCentredAndDimmedOnRequest) {
  GtkWidget* view = shown();
  QrCodeView::setText(view, "https://id.example.test/device?user_code=AAAA-BBBB");
  EXPECT_EQ(decoded(view),
            std::vector<std::string>{"https://id.example.test/device?user_code=AAAA-BBBB"});
  // A new text replaces the kept drawing.
  QrCodeView::setText(view, "https://id.example.test/device?user_code=CCCC-DDDD");
  EXPECT_EQ(decoded(view),
            std::vector<std::string>{"https://id.example.test/device?user_code=CCCC-DDDD"});

  {
    const Rendering rendering(view);
    // The 220 square starts 40 and 20 in; outside it nothing is drawn.
    EXPECT_EQ(rendering.pixel(40, 20), 0xFFFFFFFFu);
    // The margin of 10 puts the first dark module at 40 + 10 and 20 + 10.
    EXPECT_EQ(rendering.pixel(50, 30), 0xFF000000u);
    // The square covers 40 to 259 across and 20 to 239 down, so these four points lie just outside
    // its edges.
    EXPECT_EQ(rendering.alpha(39, 130), 0);
    EXPECT_EQ(rendering.alpha(260, 130), 0);
    EXPECT_EQ(rendering.alpha(150, 19), 0);
    EXPECT_EQ(rendering.alpha(150, 240), 0);
  }

  QrCodeView::setOpacity(view, 0.25);
  const Rendering dimmed(view);
  // A quarter of 255 is 63.75, hence 64 with one step of tolerance. The white margin and the dark
  // module fade alike.
  EXPECT_NEAR(dimmed.alpha(40, 20), 64, 1);
  EXPECT_NEAR(dimmed.alpha(50, 30), 64, 1);
}

TEST_F(QrCodeViewTest, ATextNoVersionHoldsDrawsNothing) {
  GtkWidget* view = shown();
  QrCodeView::setText(view, "https://id.example.test/device");
  EXPECT_TRUE(QrCodeView::hasCode(view));
  // Longer than the 2953 bytes the largest version holds, so the earlier code has to be dropped
  // and not left on show.
  QrCodeView::setText(view, std::string(5000, 'x'));
  EXPECT_FALSE(QrCodeView::hasCode(view));
  waitFrames(view);
  const Rendering rendering(view);
  // Samples every fifth pixel in both directions, which is fine enough to catch a leftover square.
  for (int y = 0; y < 260; y += 5) {
    for (int x = 0; x < 300; x += 5) ASSERT_EQ(rendering.alpha(x, y), 0) << x << "," << y;
  }
}

}  // namespace
}  // namespace pellora::qr
