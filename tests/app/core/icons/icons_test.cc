#include "core/icons/icons.h"
#include "core/icons/icon_button.h"
#include "core/icons/icon_masks.h"

#include "platform/view/screen_test.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pellora::icons {
namespace {

using view::testing::Rendering;

// The alpha values of a mask, row by row: the icon's shape.
std::vector<unsigned char> shapeOf(cairo_surface_t* mask) {
  cairo_surface_flush(mask);
  const int width = cairo_image_surface_get_width(mask);
  const int height = cairo_image_surface_get_height(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  std::vector<unsigned char> alphas;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) alphas.push_back(static_cast<unsigned char>(row[x] >> 24));
  }
  return alphas;
}

class IconsTest : public view::testing::ScreenTest {};

TEST_F(IconsTest, EveryIconIsInTheLibraryAndHasItsOwnShape) {
  std::set<std::vector<unsigned char>> shapes;
  for (const Icon icon : allIcons) {
    cairo_surface_t* mask = iconMask(icon, 24, 2);
    ASSERT_NE(mask, nullptr) << fileNameOf(icon);
    EXPECT_EQ(cairo_image_surface_get_width(mask), 48) << "rendered for the display's scale";
    const auto shape = shapeOf(mask);
    int covered = 0;
    for (const unsigned char alpha : shape) covered += alpha > 128;
    EXPECT_GT(covered, 48 * 48 / 20) << fileNameOf(icon);
    EXPECT_LT(covered, 48 * 48 * 3 / 4) << fileNameOf(icon);
    shapes.insert(shape);
    EXPECT_EQ(iconMask(icon, 24, 2), mask) << "rendered once";
  }
  EXPECT_EQ(shapes.size(), allIcons.size());
}

TEST_F(IconsTest, IconIsDrawnInItsCssColourAtItsSize) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "box.tinted { color: #ff0000; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "tinted");
  GtkWidget* icon = createIcon(Icon::check, 40);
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
      EXPECT_EQ((pixel >> 16) & 0xFF, pixel >> 24);
    }
  }
  EXPECT_GT(inked, 100);
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css));
  g_object_unref(css);
}

TEST_F(IconsTest, IconButtonIsNamedByItsTooltip) {
  GtkWidget* button = createIconButton(Icon::logout, "Sign out");
  g_object_ref_sink(button);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button)), "Sign out");
  g_autofree gchar* tooltip = gtk_widget_get_tooltip_text(button);
  EXPECT_STREQ(tooltip, "Sign out");
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(button), "icon-button"));
  setIconButtonTooltip(button, "Kijelentkezés");
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button)), "Kijelentkezés");
  gtk_widget_destroy(button);
  g_object_unref(button);
}

}  // namespace
}  // namespace pellora::icons
