/*
 * Tests the icon masks and the widgets that draw them. The masks are checked for size, coverage,
 * distinct shapes and reuse, then compared pixel by pixel with GdkPixbuf's rendering of the same
 * SVG resources. Widget cases draw into a Rendering and look at its pixels for ink and colour. One
 * case requires that drawing leaves librsvg unloaded, while the comparison may load it, so in a
 * shared process the order of the cases decides whether that check runs or is skipped.
 */
#include "core/icons/icons.h"
#include "core/icons/icon_button.h"
#include "core/icons/icon_masks.h"

#include "screen_test.h"
#include "view/style_sheet.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace pellora::icons {
namespace {

using pellora::testing::Rendering;

// The alpha values of a mask, row by row: the icon's shape.
std::vector<unsigned char> shapeOf(cairo_surface_t* mask) {
  // Cairo requires a flush before the pixels are read directly, so that pending drawing is in
  // memory.
  cairo_surface_flush(mask);
  const int width = cairo_image_surface_get_width(mask);
  const int height = cairo_image_surface_get_height(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  std::vector<unsigned char> alphas;
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and may be larger than the width needs, so it is added before the
    // cast to 32-bit pixels. Alpha is the top byte of each pixel value.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) alphas.push_back(static_cast<unsigned char>(row[x] >> 24));
  }
  return alphas;
}

class IconsTest : public pellora::testing::ScreenTest {};

TEST_F(IconsTest, EveryIconIsInTheLibraryAndHasItsOwnShape) {
  std::set<std::vector<unsigned char>> shapes;
  for (const Icon icon : allIcons) {
    cairo_surface_t* mask = iconMask(icon, 24, 2);
    ASSERT_NE(mask, nullptr) << fileNameOf(icon);
    EXPECT_EQ(cairo_image_surface_get_width(mask), 48) << "rendered for the display's scale";
    const auto shape = shapeOf(mask);
    int covered = 0;
    for (const unsigned char alpha : shape) covered += alpha > 128;
    // Of the 2304 pixels, more than 115 and fewer than 1728 must be over half opaque. This rules
    // out an empty mask and a nearly solid square.
    EXPECT_GT(covered, 48 * 48 / 20) << fileNameOf(icon);
    EXPECT_LT(covered, 48 * 48 * 3 / 4) << fileNameOf(icon);
    shapes.insert(shape);
    // The same pointer, not merely an equal picture, shows that the second request reused the
    // first surface.
    EXPECT_EQ(iconMask(icon, 24, 2), mask) << "rendered once";
  }
  // The set merges equal shapes, so two icons with the same picture make it smaller than the list.
  EXPECT_EQ(shapes.size(), allIcons.size());
}

// Whether GdkPixbuf can read SVG here (Debian's librsvg2-common).
bool hasSvgLoader() {
  GSList* formats = gdk_pixbuf_get_formats();
  bool found = false;
  for (GSList* format = formats; format; format = format->next) {
    g_autofree gchar* name =
        gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(format->data));
    found = found || g_strcmp0(name, "svg") == 0;
  }
  // Frees the list alone; the formats in it belong to GdkPixbuf.
  g_slist_free(formats);
  return found;
}

// Whether the process has mapped a library whose path contains name.
bool hasLoaded(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The shapes against librsvg's rendering of the same files: the paths' commands, arcs and
// non-zero filling of counter-wound holes, up to antialiasing.
TEST(IconShapesTest, EveryIconMatchesTheSvgRenderersShape) {
  if (!hasSvgLoader()) GTEST_SKIP() << "GdkPixbuf has no SVG loader to compare with";
  struct Size {
    int pixelSize, scale;
  };
  for (const Size size : {Size{24, 1}, Size{24, 2}, Size{48, 1}}) {
    for (const Icon icon : allIcons) {
      const int side = size.pixelSize * size.scale;
      SCOPED_TRACE(std::string(fileNameOf(icon)) + " at " + std::to_string(side) + " px");
      // First: it registers the resource.
      cairo_surface_t* mask = iconMask(icon, size.pixelSize, size.scale);
      ASSERT_NE(mask, nullptr);
      const std::string path = "/app/pellora/icons/" + std::string(fileNameOf(icon));
      g_autoptr(GError) error = nullptr;
      g_autoptr(GdkPixbuf) reference =
          gdk_pixbuf_new_from_resource_at_scale(path.c_str(), side, side, TRUE, &error);
      ASSERT_NE(reference, nullptr) << error->message;
      ASSERT_EQ(gdk_pixbuf_get_width(reference), side);
      ASSERT_EQ(gdk_pixbuf_get_height(reference), side);
      ASSERT_TRUE(gdk_pixbuf_get_has_alpha(reference));
      const auto shape = shapeOf(mask);
      // Together with the size checks above, this keeps the indices in the loops below within both
      // pictures.
      ASSERT_EQ(shape.size(), static_cast<std::size_t>(side * side));
      const guchar* pixels = gdk_pixbuf_read_pixels(reference);
      const int stride = gdk_pixbuf_get_rowstride(reference);
      const int channels = gdk_pixbuf_get_n_channels(reference);
      int largest = 0;
      long total = 0;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          // Offset 3 is the alpha byte after red, green and blue. Only alpha is compared, so the
          // colour in the SVG does not matter.
          const int expected = pixels[y * stride + x * channels + 3];
          const int difference = std::abs(shape[y * side + x] - expected);
          largest = std::max(largest, difference);
          total += difference;
        }
      }
      // One pixel may differ by up to 48 of 255, as edges do between two antialiasers. The average
      // limit of 4 catches small errors spread widely: at 24 px, the differences over 576 pixels
      // may add up to 2304.
      EXPECT_LE(largest, 48);
      EXPECT_LE(static_cast<double>(total) / (side * side), 4.0);
    }
  }
}

TEST_F(IconsTest, IconsAreDrawnWithoutTheSvgRenderer) {
  // The reference comparison loads it when the cases share one process.
  if (hasLoaded("librsvg")) GTEST_SKIP() << "librsvg was loaded by an earlier case";
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  for (const Icon icon : allIcons) gtk_container_add(GTK_CONTAINER(box), createIcon(icon, 24));
  showInWindow(box);
  Rendering drawn(box);
  int inked = 0;
  for (int y = 0; y < gtk_widget_get_allocated_height(box); ++y) {
    for (int x = 0; x < gtk_widget_get_allocated_width(box); ++x) inked += drawn.alpha(x, y) > 0;
  }
  // More than 400 pixels with some ink in the whole row; without this, a box that drew nothing
  // would pass the check below.
  EXPECT_GT(inked, 8 * 50) << "the icons are drawn";
  EXPECT_FALSE(hasLoaded("librsvg"));
}

TEST_F(IconsTest, IconIsDrawnInItsCssColourAtItsSize) {
  // Lives until the end of the case, and its destructor then takes the red rule off the screen
  // again.
  view::StyleSheet tint(gdk_screen_get_default(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  ASSERT_TRUE(tint.swap("box.tinted { color: #ff0000; }"));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // The rule matches the box, not the icon, so the icon turns red only by inheriting the colour.
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "tinted");
  GtkWidget* icon = createIcon(Icon::check, 40);
  // Start alignment on both axes keeps the box from stretching the icon beyond its own size, which
  // the 40 px checks depend on.
  gtk_widget_set_halign(icon, GTK_ALIGN_START);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_container_add(GTK_CONTAINER(box), icon);
  showInWindow(box);

  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(icon, &minimum, &natural);
  EXPECT_EQ(natural, 40);
  EXPECT_EQ(gtk_widget_get_allocated_height(icon), 40);
  Rendering drawn(icon);
  int inked = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const std::uint32_t pixel = drawn.pixel(x, y);
      if ((pixel >> 24) == 0) continue;
      ++inked;
      // Premultiplied: red equals alpha, no green or blue anywhere.
      EXPECT_EQ(pixel & 0x0000FFFFu, 0u);
      // An edge pixel of half coverage, for example, reads 0x80800000: alpha 0x80 and red 0x80.
      EXPECT_EQ((pixel >> 16) & 0xFF, pixel >> 24);
    }
  }
  // The loop skips transparent pixels, so an icon that drew nothing would fail only here.
  EXPECT_GT(inked, 100);
}

TEST_F(IconsTest, IconButtonIsNamedByItsTooltip) {
  GtkWidget* button = createIconButton(Icon::logout, "Sign out");
  // The button goes into no container, so the test takes over the floating reference itself and
  // gives it back at the end, after destroying the widget.
  g_object_ref_sink(button);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button)), "Sign out");
  g_autofree gchar* tooltip = gtk_widget_get_tooltip_text(button);
  EXPECT_STREQ(tooltip, "Sign out");
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(button), "icon-button"));
  // A new tooltip has to change the accessible name too, not only the text shown.
  setIconButtonTooltip(button, "Kijelentkezés");
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button)), "Kijelentkezés");
  gtk_widget_destroy(button);
  g_object_unref(button);
}

}  // namespace
}  // namespace pellora::icons
