/*
 * Encodes texts and paints the resulting codes into in-memory cairo images, with no window
 * involved. The encoding tests sit on the exact byte counts where a version is full, one byte
 * either side. The painting tests compare single pixels and also decode the whole picture, so both
 * the geometry and the content are checked. Their coordinates follow from a 220 pixel square with
 * a margin of 10, moved by 20 in both directions.
 */
#include "qr/qr_code.h"
#include "qr/qr_code_view.h"
#include "qr_decoder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pellora::qr {
namespace {

// Modules per side of a version.
int sideOf(int version) {
  // Version 1 gives 21 modules and each version adds 4, up to 177 for version 40.
  return 17 + 4 * version;
}

// Byte capacities at level L in 8-bit mode: 17 for version 1, 2953 for version 40. A level above
// L, or a fixed version, would hold less or more.
TEST(QrCodeTest, TakesTheSmallestVersionThatHoldsTheTextAtLevelL) {
  const auto one = QrCode::encode(std::string(17, 'a'));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->version(), 1);
  EXPECT_EQ(one->size(), sideOf(1));

  const auto two = QrCode::encode(std::string(18, 'a'));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->version(), 2);

  const auto largest = QrCode::encode(std::string(2953, 'a'));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->version(), 40);
  EXPECT_EQ(largest->size(), sideOf(40));
}

TEST(QrCodeTest, GivesNoCodeForATextNoVersionHoldsOrAnEmptyOne) {
  // One byte more than version 40 holds at level L, so this is the nearest failing length.
  EXPECT_FALSE(QrCode::encode(std::string(2954, 'a')));
  EXPECT_FALSE(QrCode::encode(std::string(100000, 'a')));
  EXPECT_FALSE(QrCode::encode(""));
}

// Owns a surface and the context that draws on it. The surface member is declared first because
// members are initialised in that order and the context is created from it.
class Image {
 public:
  Image(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
        cr_(cairo_create(surface_)) {}
  ~Image() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const {
    // Cairo may hold drawing back, so it is flushed before the pixel memory is read directly.
    cairo_surface_flush(surface_);
    return surface_;
  }
  std::uint32_t pixel(int x, int y) const {
    // The stride counts bytes and may exceed four per pixel, so the row is located in bytes before
    // the cast to 32-bit pixels.
    const auto* row =
        cairo_image_surface_get_data(surface()) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
// A new cairo image surface starts fully transparent, so this value means that nothing was painted
// there.
constexpr std::uint32_t kNothing = 0x00000000;

TEST(PaintQrCodeTest, PaintsAWhiteSquareWithAQuietMarginAroundModulesThatScanBack) {
  const std::string text = "https://id.example.test/realms/shop/device?user_code=WDJB-MJHT";
  const auto code = QrCode::encode(text);
  ASSERT_TRUE(code);
  Image image(260, 260);
  // Moves the origin so that a painter ignoring the current transformation would miss the expected
  // square, which covers pixels 20 to 239.
  cairo_translate(image.cr(), 20, 20);
  paintQrCode(image.cr(), &*code, 220, 10);

  EXPECT_EQ(pellora::testing::decodeQrCodes(image.surface()), std::vector<std::string>{text});
  // The margin is white all round; the finder pattern's dark corner starts right inside it.
  for (int i = 20; i < 240; ++i) {
    // The outermost and innermost pixel lines of the margin on each side: 20 and 29 at the left
    // and top, 230 and 239 at the right and bottom.
    const std::pair<int, int> edges[] = {{i, 20},  {i, 29},  {20, i},  {29, i},
                                         {i, 239}, {i, 230}, {239, i}, {230, i}};
    for (const auto& [x, y] : edges) ASSERT_EQ(image.pixel(x, y), kWhite) << x << "," << y;
  }
  // The modules span pixels 30 to 229. Three corners carry finder patterns and are dark; the
  // fourth has none, so it is not checked.
  EXPECT_EQ(image.pixel(30, 30), kBlack);
  EXPECT_EQ(image.pixel(229, 30), kBlack);
  EXPECT_EQ(image.pixel(30, 229), kBlack);
  // Modules are whole pixels: no grey edge anywhere.
  for (int y = 20; y < 240; ++y) {
    for (int x = 20; x < 240; ++x) {
      const std::uint32_t p = image.pixel(x, y);
      ASSERT_TRUE(p == kWhite || p == kBlack) << x << "," << y;
    }
  }
  // Nothing outside the square.
  EXPECT_EQ(image.pixel(19, 19), kNothing);
  EXPECT_EQ(image.pixel(240, 240), kNothing);
}

TEST(PaintQrCodeTest, PaintsNothingWithoutACode) {
  Image image(40, 40);
  paintQrCode(image.cr(), nullptr, 40, 10);
  EXPECT_EQ(image.pixel(20, 20), kNothing);
}

}  // namespace
}  // namespace pellora::qr
