#pragma once

#include "async/clock.h"
#include "async/date_time.h"
#include "async/stream.h"
#include "core/screen_context.h"
#include "features/auth/presentation/auth_state.h"
#include "providers/provider_subscription.h"
#include "view/state_binding.h"
#include "view/weak_widget.h"

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <optional>

namespace pellora {

// LoginScreen: the screen of "/login". It signs the device in without any input: it asks for a
// code by itself, shows the code card while the identity provider waits for approval, shows a
// failure with a button for a new code and asks for a new code by itself 4 seconds after a
// failure. The body (progress, card, failure) cross-fades in 350 ms when it changes. The screen
// object lives as long as its root widget, and with it the subscriptions and every timer the
// screen started.
//
// Parts a test may look for, by widget name: "login-title", "login-subtitle", "login-body" (the
// cross-fade switcher; its current child is named "loading", "device-code-card" or "error"),
// "auth-failure-message" and "request-new-code" in the failure body; the card's own parts are
// listed with DeviceCodeCard.
class LoginScreen {
 public:
  static constexpr int maxWidth = 480;

  // The screen's root widget, floating; the screen lives until the widget is destroyed.
  static GtkWidget* create(const ScreenContext& context);

  LoginScreen(const LoginScreen&) = delete;
  LoginScreen& operator=(const LoginScreen&) = delete;
  ~LoginScreen();

 private:
  // The three bodies the cross-fade tells apart.
  enum class Body { loading, awaiting, error };
  static Body bodyOf(const AuthState& state);

  explicit LoginScreen(const ScreenContext& context);

  // Drawing: at most once per frame, from the latest state.
  void build(const AuthState& state);
  GtkWidget* createBody(Body body, const AuthState& state);
  GtkWidget* createErrorBody(const AuthFailure& failure);
  void updateBody(Body body, GtkWidget* widget, const AuthState& state);

  // Reactions: on every change of the state, in order.
  void react(const std::optional<AuthState>& previous, const AuthState& next);
  void cancelPendingStart();
  void startLogin();
  void onCountdownTick();

  ScreenContext context_;
  GtkWidget* root_ = nullptr;
  GtkWidget* switcher_ = nullptr;
  // The body widgets while they exist (an outgoing one lives until it has faded out).
  std::array<view::WeakWidget, 3> bodies_;
  view::WeakWidget failureMessage_;
  std::optional<AuthState> built_;
  // The time the card counts down against: the first build's, then each countdown tick's.
  async::DateTime now_;

  guint startIdle_ = 0;
  async::Timer retry_;
  async::PeriodicTimer countdown_;

  std::unique_ptr<view::StateBinding<AuthState>> binding_;
  providers::ProviderSubscription authSubscription_;
  async::StreamSubscription themeSubscription_;
};

}  // namespace pellora
