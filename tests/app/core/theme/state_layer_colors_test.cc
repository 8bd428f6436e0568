// The state layers of every kind of pressable control, read back from the rendered control: the
// control's content colour at 8 % for hover, 10 % for the keyboard focus and 10 % for a press,
// over what it shows at rest.
#include "core/icons/icon_button.h"
#include "core/theme/app_palette_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_style_provider.h"
#include "features/queue_display/presentation/confirm_logout_dialog.h"
#include "features/settings/presentation/palette_swatch.h"
#include "features/settings/presentation/segmented_button.h"
#include "screen_test.h"
#include "view/ink_response.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace pellora {
namespace {

// The layer over what the pixel showed at rest, both premultiplied as cairo keeps them.
std::uint32_t layered(std::uint32_t rest, Argb content, double opacity) {
  const auto channel = [](std::uint32_t pixel, int shift) {
    return static_cast<double>((pixel >> shift) & 0xFF);
  };
  std::uint32_t out = 0;
  const double restAlpha = channel(rest, 24);
  // Source-over blending: the layer covers the pixel by opacity and the rest shows through by 1 -
  // opacity. An opaque rest stays opaque, 0.08 + 1 * 0.92 = 1; a transparent one becomes 0.08 *
  // 255 = 20.4, stored as 20.
  const double alpha = opacity + restAlpha / 255.0 * (1 - opacity);
  out |= static_cast<std::uint32_t>(std::lround(alpha * 255)) << 24;
  for (const int shift : {16, 8, 0}) {
    // Content is premultiplied here by opacity, while rest already carries its own alpha and must
    // not be multiplied again. Black at 0.08 over white gives 255 * 0.92 = 234.6, so 235. The
    // alpha of content is ignored, which treats it as opaque.
    const double value = channel(content, shift) * opacity + channel(rest, shift) * (1 - opacity);
    out |= static_cast<std::uint32_t>(std::lround(value)) << shift;
  }
  return out;
}

// Allows 2 steps per channel for rounding. Black over white at 8 % and at 10 % differ by about 5
// steps, so with that much contrast a mix-up of the two opacities still fails.
void expectNear(std::uint32_t actual, std::uint32_t expected) {
  for (const int shift : {24, 16, 8, 0}) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_NEAR(a, e, 2) << std::hex << "read " << actual << ", expected " << expected;
  }
}

// The text theme is taken by value, so the coroutine frame keeps its own copy while suspended in
// show(). The answer is not used: the test only needs the dialog open.
async::Task<void> openDialog(GtkWidget* host, TextTheme textTheme) {
  ConfirmDialogTexts texts{"Sign out?", "Are you sure?", "Cancel", "Sign out"};
  const bool confirmed = co_await ConfirmLogoutDialog::show(host, texts, textTheme);
  (void)confirmed;
}

class StateLayerColorsTest : public testing::ScreenTest {
 protected:
  // The style class is added before the window is shown. Both roots, the dialog's host and the box
  // of controls, go through here.
  GtkWidget* showRoot(GtkWidget* content) {
    gtk_style_context_add_class(gtk_widget_get_style_context(content), "pellora");
    return showInWindow(content, 640, 320);
  }
};

TEST_F(StateLayerColorsTest, EveryControlLaysItsContentColourOverItselfInEachState) {
  for (const Theme& theme : {AppTheme::light(AppPalette::warm), AppTheme::dark(AppPalette::blue)}) {
    SCOPED_TRACE(theme.isDark() ? "dark" : "light");
    const ColorScheme& s = theme.colorScheme;
    // Applied before the controls are created, and in scope until both windows of this pass are
    // closed.
    ThemeStyleProvider styles(gdk_screen_get_default());
    styles.apply(theme);

    // The dialog on a host of its own: it shuts away what lies beneath it.
    GtkWidget* host = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(host), gtk_label_new("board"));
    GtkWidget* dialogWindow = showRoot(host);
    async::spawn(openDialog(host, theme.textTheme));
    // Lets the dialog build its widgets before its buttons are looked up below.
    testing::pumpMainContext();
    GtkWidget* confirm = testing::findButtonLabelled(host, "Sign out");
    GtkWidget* cancel = testing::findButtonLabelled(host, "Cancel");
    ASSERT_NE(confirm, nullptr);
    ASSERT_NE(cancel, nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    GtkWidget* icon = icons::createIconButton(icons::Icon::logout, "Sign out");
    // The 1 makes the middle segment the selected one, so segments 0 and 1 give one control in
    // each condition.
    GtkWidget* segmented = SegmentedButton::create({{icons::Icon::brightnessAuto, "System"},
                                                    {icons::Icon::lightMode, "Light"},
                                                    {icons::Icon::darkMode, "Dark"}},
                                                   theme.textTheme, 1, {});
    GtkWidget* swatches = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* swatch = detail::PaletteSwatch::create(AppPalette::warm, "Warm", false, theme, {});
    GtkWidget* chosen = detail::PaletteSwatch::create(AppPalette::blue, "Blue", true, theme, {});
    gtk_widget_set_size_request(swatch, 160, -1);
    gtk_widget_set_size_request(chosen, 160, -1);
    gtk_container_add(GTK_CONTAINER(swatches), swatch);
    gtk_container_add(GTK_CONTAINER(swatches), chosen);
    // Without GTK_ALIGN_START the vertical box would stretch its children to its full width.
    for (GtkWidget* child : {icon, segmented, swatches}) {
      gtk_widget_set_halign(child, GTK_ALIGN_START);
      gtk_container_add(GTK_CONTAINER(box), child);
    }
    GtkWidget* window = showRoot(box);
    waitFrames(window);

    GtkWidget* unselected = SegmentedButton::segment(segmented, 0);
    GtkWidget* selected = SegmentedButton::segment(segmented, 1);
    // The points are computed from allocated sizes, so the window has to be laid out first, which
    // is why waitFrames() comes before.
    const auto middleLeft = [](GtkWidget* w) {
      return std::pair{6, gtk_widget_get_allocated_height(w) / 2};
    };
    const auto topMiddle = [](GtkWidget* w) {
      return std::pair{gtk_widget_get_allocated_width(w) / 2, 3};
    };
    const struct {
      const char* name;
      GtkWidget* control;
      Argb content;
      std::pair<int, int> at;  // a point of the control away from its text, icon and edge
    } controls[] = {
        {"filled button", confirm, theme.filledButton.foregroundColor, middleLeft(confirm)},
        {"text button", cancel, s.primary, middleLeft(cancel)},
        {"icon button", icon, theme.iconButton.foregroundColor, topMiddle(icon)},
        {"segment", unselected, s.onSurface, topMiddle(unselected)},
        {"selected segment", selected, s.onSecondaryContainer, topMiddle(selected)},
        {"swatch", swatch, s.onSurface, middleLeft(swatch)},
        {"selected swatch", chosen, s.onPrimaryContainer, middleLeft(chosen)},
    };
    for (const auto& c : controls) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(view::InkResponse::isAttached(c.control));
      // The focus shows as its layer, not as GTK's dashed outline.
      GtkStyleContext* style = gtk_widget_get_style_context(c.control);
      // Starts as SOLID, so the check cannot pass merely because the query left the variable
      // unwritten.
      GtkBorderStyle outline = GTK_BORDER_STYLE_SOLID;
      gtk_style_context_get(style, GTK_STATE_FLAG_FOCUSED, "outline-style", &outline, nullptr);
      EXPECT_EQ(outline, GTK_BORDER_STYLE_NONE);
      const auto [x, y] = c.at;
      // Read once before any state is set; each layer is computed from it and each return to rest
      // is compared with it.
      const std::uint32_t rest = testing::Rendering(c.control).pixel(x, y);

      const struct {
        const char* state;
        double opacity;
        std::function<void(bool)> set;
        async::Duration fade;
      } states[] = {
          {"hover", 0.08,
           [&](bool on) {
             // FALSE adds the flag to those already set instead of replacing them.
             on ? gtk_widget_set_state_flags(c.control, GTK_STATE_FLAG_PRELIGHT, FALSE)
                : gtk_widget_unset_state_flags(c.control, GTK_STATE_FLAG_PRELIGHT);
           },
           50ms},
          {"pressed", 0.10,
           [&](bool on) {
             on ? gtk_widget_set_state_flags(c.control, GTK_STATE_FLAG_ACTIVE, FALSE)
                : gtk_widget_unset_state_flags(c.control, GTK_STATE_FLAG_ACTIVE);
           },
           200ms},
          {"keyboard focus", 0.10,
           [&](bool on) {
             GtkWidget* toplevel = gtk_widget_get_toplevel(c.control);
             if (on) {
               gtk_widget_grab_focus(c.control);
               testing::pressKey(toplevel, XK_Shift_L);  // real focus, made visible
             } else {
               // A null focus widget clears the window's focus, undoing the grab above.
               gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
             }
           },
           50ms},
      };
      for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        state.set(true);
        // Moves the test clock by exactly the fade time, so the layer has to be fully in by then,
        // without real waiting.
        clock_.advance(state.fade);
        expectNear(testing::Rendering(c.control).pixel(x, y),
                   layered(rest, c.content, state.opacity));
        state.set(false);
        // The layer must be gone before the next state starts, or the next reading would contain
        // two layers.
        clock_.advance(state.fade);
        expectNear(testing::Rendering(c.control).pixel(x, y), rest);
      }
    }
    closeWindow(window);
    closeWindow(dialogWindow);
  }
}

}  // namespace
}  // namespace pellora
