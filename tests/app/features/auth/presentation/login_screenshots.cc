// Renders the sign-in screen with a code on display, light and dark, 1280 by 720, as
// login-light.png and login-dark.png into the folder given on the command line (for the
// README's screenshots: docs/screenshots). Not a test; run it under Xvfb.

#include "core/theme/app_theme.h"
#include "core/theme/theme_style_provider.h"
#include "login_screen_fixture.h"
#include "rendering.h"
#include "virtual_clock.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace std::chrono_literals;
using namespace pellora;
using pellora::testing::LoginWorld;

namespace {

bool capture(const Theme& theme, const std::string& path) {
  pellora::testing::VirtualClock clock;
  ThemeStyleProvider styles(gdk_screen_get_default());
  styles.apply(theme);
  LoginWorld world("en", theme);
  // The production address reads better in the README than the test server's port.
  world.server.script(
      LoginWorld::devicePath,
      {pellora::testing::Reply::json(
          200, R"({"device_code":"secret-device-code","user_code":"WDJB-MJHT",)"
               R"("verification_uri":"https://auth.pellora.app/realms/restaurant/device",)"
               R"("verification_uri_complete":)"
               R"("https://auth.pellora.app/realms/restaurant/device?user_code=WDJB-MJHT",)"
               R"("expires_in":600,"interval":5000})")});

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "pellora");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* screen = LoginScreen::create(world.context());
  gtk_container_add(GTK_CONTAINER(window), screen);
  gtk_widget_show_all(window);
  const bool shown = pellora::testing::runUntil([&] {
    gtk_widget_queue_draw(screen);
    return pellora::testing::currentBody(screen) == "device-code-card";
  });
  // The cross-fade to its end (virtual time), a few seconds off the countdown, then let the
  // theme's CSS transitions and the layout settle (real time).
  clock.advance(350ms);
  clock.advance(7s);
  // The waiting indicator's arc grows and shrinks with the clock: catch it at its longest, half
  // way through its 1333 ms cycle, so the picture shows it.
  const auto cycle = std::chrono::microseconds(1'333'000);
  const auto intoCycle =
      std::chrono::microseconds(pellora::async::clock().now().microsecondsSinceEpoch()) % cycle;
  clock.advance((cycle / 2 - intoCycle + cycle) % cycle);
  pellora::testing::runUntil([] { return false; }, 400ms);

  const bool written =
      shown && pellora::testing::Rendering(window, CAIRO_FORMAT_RGB24).writePng(path);
  gtk_widget_destroy(window);
  pellora::testing::pumpMainContext();
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage (with a display): %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const bool light = capture(AppTheme::light(AppPalette::blue), folder + "/login-light.png");
  const bool dark = capture(AppTheme::dark(AppPalette::blue), folder + "/login-dark.png");
  return light && dark ? 0 : 1;
}
