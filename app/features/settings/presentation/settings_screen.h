#pragma once

#include "async/stream.h"
#include "core/screen_context.h"
#include "core/settings/announcement.h"
#include "core/settings/number_size.h"
#include "core/settings/theme_mode.h"
#include "core/theme/app_palette.h"
#include "core/theme/theme.h"
#include "providers/provider_subscription.h"
#include "view/state_binding.h"

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string>

namespace pellora {

// SettingsScreen: chooses the colour palette, the theme mode, the announcement and the number
// size, on top of the board ("/home/settings"). It shows what their providers hold and changes
// them through their controllers without waiting for the save; the back button pops the route.
// The screen object lives as long as its root widget.
class SettingsScreen {
 public:
  // The content column is never wider than this, whatever the window.
  static constexpr int maxContentWidth = 560;

  // The screen's root widget (floating).
  static GtkWidget* create(const ScreenContext& context);

  SettingsScreen(const SettingsScreen&) = delete;
  SettingsScreen& operator=(const SettingsScreen&) = delete;

 private:
  // Everything the screen shows that can change.
  struct Shown {
    AppPalette palette;
    ThemeMode themeMode;
    Announcement announcement;
    NumberSize numberSize;

    bool operator==(const Shown&) const = default;
  };

  explicit SettingsScreen(const ScreenContext& context);
  static SettingsScreen* of(GtkWidget* screen);

  GtkWidget* buildContent(const Shown& initial);
  GtkWidget* buildTitleRow();
  GtkWidget* buildSwatchRow(AppPalette selected);
  void addSection(const std::string& heading, GtkWidget* body);
  Shown current() const;
  void show(const Shown& shown);
  void followTheme(const Theme& theme);

  ScreenContext context_;
  GtkWidget* root_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::array<GtkWidget*, 3> swatches_{};
  GtkWidget* themeModeSelector_ = nullptr;
  GtkWidget* announcementSelector_ = nullptr;
  GtkWidget* numberSizeSelector_ = nullptr;
  std::unique_ptr<view::StateBinding<Shown>> binding_;
  providers::ProviderSubscription paletteSubscription_;
  providers::ProviderSubscription themeModeSubscription_;
  providers::ProviderSubscription announcementSubscription_;
  providers::ProviderSubscription numberSizeSubscription_;
  async::StreamSubscription themeSubscription_;
};

}  // namespace pellora
