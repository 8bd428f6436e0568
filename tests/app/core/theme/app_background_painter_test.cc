/*
 * Checks the app backdrop by painting it into in-memory cairo images and comparing pixels, without
 * a window. render() paints a whole theme into an Image, while later tests hand explicit colours
 * to the painter. Glows are isolated by subtracting two renderings, the gradient by setting the
 * glow opacities to zero. AppBackgroundPainter, which lives across paints, is held against a
 * direct paintAppBackground() call as the reference. Where blended colours are compared, a
 * tolerance of one 8-bit step absorbs rounding.
 */
#include "core/theme/app_background_painter.h"

#include "core/theme/app_palette_text.h"
#include "core/theme/app_theme.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pellora {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

// An ARGB32 image the backdrop is painted into, read back pixel by pixel.
class Image {
 public:
  // A fresh ARGB32 surface is fully transparent, which lets a test recognise untouched pixels by
  // alpha 0. The Image owns the surface through its deleter.
  Image(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                 cairo_surface_destroy) {}

  // The context lives only for this call. It is destroyed and the surface flushed before at()
  // reads the memory directly, since cairo may otherwise still hold pending drawing.
  void paint(const std::function<void(cairo_t*)>& painter) {
    cairo_t* cr = cairo_create(surface_.get());
    painter(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_.get());
  }

  // Premultiplied ARGB, as cairo stores it; every pixel here is opaque unless said otherwise.
  Argb at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    // Rows are stride bytes apart, which may be more than width * 4. Each pixel is one
    // native-endian 32-bit word, hence the read as uint32_t. x and y are not range-checked.
    const int stride = cairo_image_surface_get_stride(surface_.get());
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }

  int width() const { return cairo_image_surface_get_width(surface_.get()); }
  int height() const { return cairo_image_surface_get_height(surface_.get()); }

 private:
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
};

Image render(const Theme& theme, int width = kWidth, int height = kHeight) {
  Image image(width, height);
  image.paint([&](cairo_t* cr) { paintAppBackground(cr, width, height, theme); });
  return image;
}

// Takes the worst channel rather than a sum, so a tolerance of 1 means one step in each channel.
// For 0xFF181C22 and 0xFF0A0C0F the differences are 0, 14, 16 and 19, giving 19.
int channelDistance(Argb a, Argb b) {
  return std::max({std::abs(alphaOf(a) - alphaOf(b)), std::abs(redOf(a) - redOf(b)),
                   std::abs(greenOf(a) - greenOf(b)), std::abs(blueOf(a) - blueOf(b))});
}

struct GlowCase {
  const char* name;
  bool dark;
  Argb ColorScheme::*role;
  int centreX;  // where the disc's centre must land in a kWidth x kHeight area
  int centreY;
  double opacity;
};

// Painting a glow once in black and once in white leaves everything else equal: the difference
// of the two images is the disc's own alpha, 255 * opacity in the centre and 0 from the edge on.
TEST(AppBackgroundPainter, GlowDiscsSitWhereTheyArePlacedWithTheirOpacity) {
  const GlowCase cases[] = {
      {"primary, light", false, &ColorScheme::primary, 120, 100, 0.10},
      {"primary, dark", true, &ColorScheme::primary, 120, 100, 0.22},
      {"tertiary, light", false, &ColorScheme::tertiary, kWidth - 80, kHeight - 40, 0.06},
      {"tertiary, dark", true, &ColorScheme::tertiary, kWidth - 80, kHeight - 40, 0.14},
  };
  for (const GlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Theme black = c.dark ? AppTheme::dark(AppPalette::blue) : AppTheme::light(AppPalette::blue);
    Theme white = black;
    black.colorScheme.*c.role = 0xFF000000;
    white.colorScheme.*c.role = 0xFFFFFFFF;
    const Image a = render(black);
    const Image b = render(white);

    std::vector<int> diff(kWidth * kHeight);
    int peak = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Black leaves bg * (1 - a) and white leaves bg * (1 - a) + 255 * a, so the background
        // cancels. One channel is enough because both colours are grey; 0.22 gives about 56.
        const int d = greenOf(b.at(x, y)) - greenOf(a.at(x, y));
        ASSERT_GE(d, 0);
        // Adding 0.5 measures from the pixel's centre. The radius is 260, twice the 130 used for
        // the halfway sample below, and 2 more pixels leave room at the edge.
        if (std::hypot(x + 0.5 - c.centreX, y + 0.5 - c.centreY) > 262) {
          ASSERT_EQ(d, 0) << "at " << x << "," << y;
        }
        diff[y * kWidth + x] = d;
        peak = std::max(peak, d);
      }
    }
    // The brightest pixels form a small round plateau around the centre (8-bit steps).
    double sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // peak came from this same array, so count cannot stay zero. With no glow at all the mean
        // would be the image's middle, (500, 400), and miss either centre.
        if (diff[y * kWidth + x] != peak) continue;
        sumX += x + 0.5;
        sumY += y + 0.5;
        ++count;
      }
    }
    EXPECT_NEAR(sumX / count, c.centreX, 1);
    EXPECT_NEAR(sumY / count, c.centreY, 1);
    EXPECT_NEAR(peak, 255 * c.opacity, 1.5);
    // Halfway to the edge the linear fade has reached half the centre's alpha.
    const int halfY = c.centreY < kHeight / 2 ? c.centreY + 130 : c.centreY - 130;
    // The sample moves towards the image's middle: 100 becomes 230 and 760 becomes 630, whereas
    // 760 + 130 would lie below the last row.
    const int half = greenOf(b.at(c.centreX, halfY)) - greenOf(a.at(c.centreX, halfY));
    EXPECT_NEAR(half, 255 * c.opacity / 2, 1.5);
  }
}

TEST(AppBackgroundPainter, GradientDependsOnBrightnessNotOnPalette) {
  // Points no glow reaches: the other two corners and the middle.
  const std::pair<int, int> plain[] = {
      {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth / 2, kHeight / 2}};
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const auto theme = [dark](AppPalette p) {
      return dark ? AppTheme::dark(p) : AppTheme::light(p);
    };
    const Image blue = render(theme(AppPalette::blue));
    for (const AppPalette other : {AppPalette::warm, AppPalette::green}) {
      const Image image = render(theme(other));
      // Of the three points the middle is nearest to a glow, yet still hypot(380, 300), about 484
      // pixels, from the primary centre.
      for (const auto& [x, y] : plain) EXPECT_EQ(image.at(x, y), blue.at(x, y)) << toString(other);
      EXPECT_NE(image.at(120, 100), blue.at(120, 100)) << "the glow carries the palette";
    }
  }
  EXPECT_NE(render(AppTheme::light(AppPalette::blue)).at(kWidth / 2, kHeight / 2),
            render(AppTheme::dark(AppPalette::blue)).at(kWidth / 2, kHeight / 2));
}

TEST(AppBackgroundPainter, GradientRunsFromTopLeftToBottomRight) {
  struct Case {
    Theme theme;
    Argb start;
    Argb end;
  };
  const Case cases[] = {
      {AppTheme::light(AppPalette::warm), 0xFFFFFFFF, 0xFFEDF0F5},
      {AppTheme::dark(AppPalette::warm), 0xFF181C22, 0xFF0A0C0F},
  };
  for (const Case& c : cases) {
    AppBackgroundColors colors = AppBackgroundColors::of(c.theme);
    colors.primaryGlowOpacity = colors.tertiaryGlowOpacity = 0;  // the gradient alone
    // A square makes the line across the diagonal pass through the other two corners, which the
    // last check relies on; in a 400 x 300 area it would miss them.
    constexpr int side = 400;
    Image image(side, side);
    image.paint([&](cairo_t* cr) { paintAppBackground(cr, side, side, colors); });
    EXPECT_LE(channelDistance(image.at(0, 0), c.start), 1);
    EXPECT_LE(channelDistance(image.at(side - 1, side - 1), c.end), 1);
    EXPECT_LE(channelDistance(image.at(side / 2, side / 2), lerpArgb(c.start, c.end, 0.5)), 1);
    // Lines of equal colour run across the diagonal, from the top-right to the bottom-left.
    EXPECT_LE(channelDistance(image.at(side - 1, 0), image.at(0, side - 1)), 1);
  }
}

TEST(AppBackgroundPainter, PaintsNothingOutsideItsArea) {
  const AppBackgroundColors colors = AppBackgroundColors::of(AppTheme::dark(AppPalette::warm));
  AppBackgroundPainter kept;
  const std::pair<const char*, std::function<void(cairo_t*)>> painters[] = {
      {"direct", [&](cairo_t* cr) { paintAppBackground(cr, 400, 300, colors); }},
      {"kept", [&](cairo_t* cr) { kept.paint(cr, 400, 300, colors); }},
  };
  for (const auto& [name, paint] : painters) {
    SCOPED_TRACE(name);
    Image image(700, 600);
    image.paint([&](cairo_t* cr) {
      // The offset leaves a margin on all four sides: the area covers x 150 to 549 and y 100 to
      // 399. A glow spilling over an edge would give margin pixels a non-zero alpha.
      cairo_translate(cr, 150, 100);
      paint(cr);
    });
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const bool inside = x >= 150 && x < 550 && y >= 100 && y < 400;
        ASSERT_EQ(alphaOf(image.at(x, y)), inside ? 0xFF : 0) << "at " << x << "," << y;
      }
    }
  }
}

// The kept backdrop must never show what an earlier paint kept: after a change of colours, size
// or scale it matches a direct paint again.
TEST(AppBackgroundPainter, KeptBackdropFollowsColoursSizeAndScale) {
  struct Step {
    const char* name;
    Theme theme;
    int width;
    int height;
    double scale;
  };
  const Step steps[] = {
      {"first paint", AppTheme::light(AppPalette::warm), 600, 500, 1},
      {"same again", AppTheme::light(AppPalette::warm), 600, 500, 1},
      {"new colours", AppTheme::dark(AppPalette::green), 600, 500, 1},
      {"new size", AppTheme::dark(AppPalette::green), 640, 380, 1},
      {"new scale", AppTheme::dark(AppPalette::green), 640, 380, 2},
  };
  // One painter serves all steps, so their order matters: each step changes one thing against the
  // previous one, or nothing, and would expose a kept image reused wrongly.
  AppBackgroundPainter kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int pixelsWide = static_cast<int>(step.width * step.scale);
    const int pixelsHigh = static_cast<int>(step.height * step.scale);
    const AppBackgroundColors colors = AppBackgroundColors::of(step.theme);
    Image fromKept(pixelsWide, pixelsHigh);
    fromKept.paint([&](cairo_t* cr) {
      // The painter gets the unscaled size and has to take the scale from the context; in the last
      // step 640 x 380 units cover 1280 x 760 pixels.
      cairo_scale(cr, step.scale, step.scale);
      kept.paint(cr, step.width, step.height, colors);
    });
    Image direct(pixelsWide, pixelsHigh);
    direct.paint([&](cairo_t* cr) {
      cairo_scale(cr, step.scale, step.scale);
      paintAppBackground(cr, step.width, step.height, colors);
    });
    int largest = 0;
    for (int y = 0; y < pixelsHigh; ++y) {
      for (int x = 0; x < pixelsWide; ++x) {
        largest = std::max(largest, channelDistance(fromKept.at(x, y), direct.at(x, y)));
      }
    }
    EXPECT_LE(largest, 1);
  }
}

TEST(AppBackgroundColors, BlendGoesFromOneThemeToTheOther) {
  const AppBackgroundColors light = AppBackgroundColors::of(AppTheme::light(AppPalette::warm));
  const AppBackgroundColors dark = AppBackgroundColors::of(AppTheme::dark(AppPalette::blue));
  EXPECT_EQ(lerp(light, dark, 0), light);
  EXPECT_EQ(lerp(light, dark, 1), dark);
  const AppBackgroundColors mid = lerp(light, dark, 0.5);
  EXPECT_NEAR(mid.primaryGlowOpacity, (0.10 + 0.22) / 2, 1e-9);
  // Red is (255 + 24) / 2 = 139.5 against the expected 0x8C, 140, so the tolerance accepts
  // rounding either way.
  EXPECT_LE(channelDistance(mid.gradientStart, 0xFF8C8E91), 1);  // halfway FFFFFF -> 181C22
}

}  // namespace
}  // namespace pellora
