#pragma once

#include "async/clock.h"
#include "async/stream.h"
#include "async/task.h"
#include "core/screen_context.h"
#include "core/settings/number_size.h"
#include "features/queue_display/domain/queue_connection_state.h"
#include "features/queue_display/domain/queue_display_state.h"
#include "providers/provider_subscription.h"
#include "view/state_binding.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace pellora {

// The board of a signed-in device (route "/home"): the settings and sign-out buttons in the
// top-right corner (with a notice beside them while the feed is down for a while), the "Preparing"
// and "Ready" columns side by side with a divider between, and above everything a full-screen
// overlay that announces a newly ready number. It draws the latest board state once per frame and
// holds no state of its own beyond its widgets and animations.
class QueueDisplayScreen {
 public:
  static constexpr std::chrono::milliseconds overlaySwitchDuration{350};
  // A feed down for longer than this gets the notice; the routine reconnects (5 s after a drop,
  // at once after a renewal) stay out of sight.
  static constexpr std::chrono::seconds connectionNoticeDelay{15};

  // The screen's root widget (floating); the screen lives as long as it does.
  static GtkWidget* create(const ScreenContext& context);

  QueueDisplayScreen(const QueueDisplayScreen&) = delete;
  QueueDisplayScreen& operator=(const QueueDisplayScreen&) = delete;
  ~QueueDisplayScreen();

 private:
  explicit QueueDisplayScreen(const ScreenContext& context);
  void _build(const QueueDisplayState& state);
  void _showOverlay(std::optional<std::int64_t> number);
  void _letButtonsTakeFocus(bool allowed);
  void _followConnection(const QueueConnectionState& state);
  void _applyNumberSize(NumberSize size);
  void _applyTheme(const Theme& theme);
  // Shows the confirmation and signs out on "Sign out". Holds the screen only weakly: the screen
  // may go while the dialog is open.
  static async::Task<void> _confirmLogout(std::weak_ptr<QueueDisplayScreen> self);

  ScreenContext context_;
  std::weak_ptr<QueueDisplayScreen> self_;
  GtkWidget* root_ = nullptr;
  GtkWidget* layers_ = nullptr;  // the GtkOverlay: board, overlay layer, modal layer
  GtkWidget* settingsButton_ = nullptr;
  GtkWidget* logoutButton_ = nullptr;
  GtkWidget* preparing_ = nullptr;
  GtkWidget* ready_ = nullptr;
  GtkWidget* overlaySwitcher_ = nullptr;
  GtkWidget* connectionNotice_ = nullptr;
  // Runs only while the feed is down and the notice not yet shown.
  async::Timer connectionNoticeTimer_;
  std::unique_ptr<view::StateBinding<QueueDisplayState>> binding_;
  providers::ProviderSubscription boardSubscription_;
  providers::ProviderSubscription connectionSubscription_;
  providers::ProviderSubscription numberSizeSubscription_;
  NumberSize numberSize_ = NumberSize::normal;
  async::StreamSubscription themeSubscription_;
};

}  // namespace pellora
