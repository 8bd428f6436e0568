/*
 * Shows the sign-in state as one of three bodies, cross-faded inside a fixed column, and drives
 * the sign-in forward without the user. States from authProvider go into a StateBinding with two
 * callbacks: build() puts the matching body on screen, and react() schedules the next login
 * attempt and runs the countdown. An attempt's outcome comes back as a new state through the same
 * subscription. Timers, the idle source and the subscriptions all call back into this object, so
 * they have to end with it.
 */
#include "features/auth/presentation/login_screen.h"

#include "async/clock.h"
#include "async/stream.h"
#include "core/config/app_config.h"
#include "core/icons/icons.h"
#include "core/theme/app_background.h"
#include "core/theme/text_role.h"
#include "features/auth/presentation/auth_failure_message.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/circular_progress_indicator.h"
#include "features/auth/presentation/device_code_card.h"
#include "features/auth/presentation/login_screen_style.h"
#include "view/cross_fade_switcher.h"
#include "view/curves.h"
#include "view/ink_response.h"
#include "view/max_width_box.h"
#include "view/state_binding.h"
#include "view/weak_widget.h"
#include "view/widget_owned.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pellora {
namespace {

constexpr char kScreenKey[] = "pellora-login-screen";
constexpr std::chrono::milliseconds kCrossFadeDuration{350};
constexpr double kCrossFadeScaleFrom = 0.96;
constexpr std::chrono::seconds kCountdownPeriod{1};

GtkWidget* roleLabel(const std::string& text, TextRole role, const TextTheme& textTheme) {
  GtkWidget* label = gtk_label_new(text.c_str());
  applyTextRole(GTK_LABEL(label), role, textTheme);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Wide enough for every text on one line; the column's limit wraps the rest.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 64);
  gtk_label_set_xalign(GTK_LABEL(label), 0.5);
  return label;
}

}  // namespace

// The order matters: the widgets come first because the binding's callbacks use root_ and
// switcher_, and the binding comes before the subscription because the listener dereferences
// binding_. Last, the current state is fed in by hand.
LoginScreen::LoginScreen(const ScreenContext& context)
    : context_(context), now_(async::clock().now()) {
  const Theme& theme = context_.theme->value();
  const AppLocalizations& l10n = *context_.localizations;

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* title = roleLabel(l10n.appTitle(), TextRole::headlineLarge, theme.textTheme);
  gtk_widget_set_name(title, "login-title");
  GtkWidget* subtitle = roleLabel(l10n.signIn(), TextRole::titleMedium, theme.textTheme);
  gtk_widget_set_name(subtitle, "login-subtitle");
  gtk_widget_set_margin_top(subtitle, 8);
  switcher_ = view::CrossFadeSwitcher::create();
  gtk_widget_set_name(switcher_, "login-body");
  gtk_widget_set_margin_top(switcher_, 32);
  for (GtkWidget* child : {title, subtitle, switcher_}) {
    gtk_box_pack_start(GTK_BOX(column), child, FALSE, FALSE, 0);
  }

  GtkWidget* bounded = view::MaxWidthBox::create(column, maxWidth);
  gtk_widget_set_halign(bounded, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(bounded, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(bounded, 24);
  gtk_widget_set_margin_end(bounded, 24);
  gtk_widget_set_margin_top(bounded, 24);
  gtk_widget_set_margin_bottom(bounded, 24);
  root_ = AppBackground::create(bounded, theme);
  gtk_widget_show_all(root_);
  installLoginScreenStyle(gtk_widget_get_screen(root_));

  // A theme change is applied to the background in place; the body on display is not rebuilt.
  // Bodies created later read the theme's current value.
  themeSubscription_ = context_.theme->changes().listen(
      [this](const Theme& next) { AppBackground::setTheme(root_, next); });

  binding_ = std::make_unique<view::StateBinding<AuthState>>(
      root_, [this](const AuthState& state) { build(state); },
      [this](const std::optional<AuthState>& previous, const AuthState& next) {
        react(previous, next);
      });
  authSubscription_ = context_.container->listen(
      authProvider, [this](const AuthState&, const AuthState& next) { binding_->set(next); });
  binding_->set(context_.container->read(authProvider));
  // The first state is on screen from the start, not one frame later.
  binding_->flush();
}

// The subscriptions end first, so that no new state can schedule another start after the pending
// one is cancelled. The idle source and the timers hold a plain pointer to this object and must
// not fire once it is gone.
LoginScreen::~LoginScreen() {
  authSubscription_.close();
  themeSubscription_.cancel();
  cancelPendingStart();
  countdown_.cancel();
}

// Four of the six variants share the loading body. Unauthenticated and initial belong there
// because react() starts a login for them by itself, so the user sees progress and not an empty
// screen.
LoginScreen::Body LoginScreen::bodyOf(const AuthState& state) {
  if (state.is<AuthAwaitingActivation>()) return Body::awaiting;
  if (state.is<AuthError>()) return Body::error;
  return Body::loading;
}

// Keeps one slot per body kind. A widget that still sits in the switcher is updated and reused; if
// the slot is empty or its widget has left the switcher, a new one is created. A second code
// arriving while one is shown therefore changes the existing card.
void LoginScreen::build(const AuthState& state) {
  const Body body = bodyOf(state);
  auto& slot = bodies_[static_cast<std::size_t>(body)];
  GtkWidget* widget = slot.get();
  // A body still fading out comes back as it is, from where its fade has got to.
  if (widget && gtk_widget_get_parent(widget) == switcher_) {
    updateBody(body, widget, state);
  } else {
    widget = createBody(body, state);
    slot.reset(widget);
  }
  // Remembered for onCountdownTick(), which redraws the card from the state last built.
  built_ = state;
  view::CrossFadeSwitcher::switchTo(switcher_, widget, kCrossFadeDuration,
                                    view::Curves::easeOutCubic, view::Curves::easeInCubic,
                                    kCrossFadeScaleFrom);
}

// `body` must be bodyOf(state): as<>() throws if the state holds another variant. An error state
// must also carry a failure, since the pointer is followed unchecked.
GtkWidget* LoginScreen::createBody(Body body, const AuthState& state) {
  GtkWidget* widget = nullptr;
  switch (body) {
    case Body::loading:
      widget = CircularProgressIndicator::create(36, 4);
      gtk_widget_set_name(widget, "loading");
      break;
    case Body::awaiting:
      widget = DeviceCodeCard::create(context_.localizations, context_.theme->value().textTheme,
                                      state.as<AuthAwaitingActivation>().authorization, now_);
      gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
      break;
    case Body::error:
      widget = createErrorBody(*state.as<AuthError>().failure);
      break;
  }
  gtk_widget_show(widget);
  return widget;
}

GtkWidget* LoginScreen::createErrorBody(const AuthFailure& failure) {
  const AppLocalizations& l10n = *context_.localizations;
  const TextTheme& textTheme = context_.theme->value().textTheme;

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_name(box, "error");
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);

  GtkWidget* icon = icons::createIcon(icons::Icon::errorOutline, 40);
  gtk_style_context_add_class(gtk_widget_get_style_context(icon), "error-colored");
  gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);

  GtkWidget* message = roleLabel(messageFor(failure, l10n), TextRole::bodyLarge, textTheme);
  gtk_widget_set_name(message, "auth-failure-message");
  // Kept so that updateBody() can replace the text when another failure arrives while this body is
  // still in use.
  failureMessage_.reset(message);

  GtkWidget* button = gtk_button_new_with_label(l10n.requestNewCode().c_str());
  gtk_widget_set_name(button, "request-new-code");
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "filled");
  view::InkResponse::attach(button);
  applyTextMetrics(GTK_LABEL(gtk_bin_get_child(GTK_BIN(button))), textTheme.labelLarge);
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  // The handler receives the screen as a plain pointer, so the button must not be clicked after
  // the screen is gone.
  g_signal_connect(button, "clicked",
                   G_CALLBACK(+[](GtkButton*, LoginScreen* self) { self->startLogin(); }), this);

  for (GtkWidget* child : {icon, message, button}) {
    gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(box);
  return box;
}

// Has the same precondition as createBody(): the state must be of the variant that `body` stands
// for.
void LoginScreen::updateBody(Body body, GtkWidget* widget, const AuthState& state) {
  switch (body) {
    case Body::loading:
      break;
    case Body::awaiting:
      DeviceCodeCard::update(widget, state.as<AuthAwaitingActivation>().authorization, now_);
      break;
    case Body::error:
      if (GtkWidget* message = failureMessage_.get()) {
        const std::string text =
            messageFor(*state.as<AuthError>().failure, *context_.localizations);
        gtk_label_set_text(GTK_LABEL(message), text.c_str());
      }
      break;
  }
}

// Handles what a state sets in motion, as opposed to what it looks like. A change of kind first
// drops any start still pending, then schedules a new one: at the next idle moment for
// unauthenticated or initial, after signInRetryDelay for an error. Going from error to loading,
// for example, cancels the retry, so a login begun with the button is not followed by a second one
// from the timer. From one error to another the running retry keeps its original time.
void LoginScreen::react(const std::optional<AuthState>& previous, const AuthState& next) {
  // Automatic start and retry: only when the kind of state changes, so that a state repeated
  // with a new value neither restarts nor stacks a pending start.
  if (!previous || previous->variant().index() != next.variant().index()) {
    cancelPendingStart();
    if (next.is<AuthUnauthenticated>() || next.is<AuthInitial>()) {
      // A later turn of the event loop: never from inside a change notification.
      startIdle_ = g_idle_add(
          [](gpointer self) -> gboolean {
            // Cleared before the login starts, because this source removes itself on return. A
            // leftover id would make a later cancelPendingStart() remove a source that no longer
            // exists.
            static_cast<LoginScreen*>(self)->startIdle_ = 0;
            static_cast<LoginScreen*>(self)->startLogin();
            return G_SOURCE_REMOVE;
          },
          this);
    } else if (next.is<AuthError>()) {
      retry_ = async::Timer::after(AppConfig::signInRetryDelay, [this] { startLogin(); });
    }
  }

  // The countdown runs exactly while a code is on display.
  const bool awaiting = next.is<AuthAwaitingActivation>();
  // Compares only whether a code is shown. A new code straight after an old one leaves the timer
  // ticking, and the tick picks up the new authorization from built_.
  if (!previous || previous->is<AuthAwaitingActivation>() != awaiting) {
    if (awaiting) {
      countdown_ = async::PeriodicTimer::every(kCountdownPeriod, [this] { onCountdownTick(); });
    } else {
      countdown_.cancel();
    }
  }
}

// Can be called with nothing pending: an id of 0 stands for no idle source, and the exchange
// resets it so that the same source is not removed twice.
void LoginScreen::cancelPendingStart() {
  if (startIdle_) g_source_remove(std::exchange(startIdle_, 0));
  retry_.cancel();
}

// Shared by the idle start, the retry timer and the button. The task is spawned and not awaited;
// its progress shows up as states from authProvider.
void LoginScreen::startLogin() {
  async::spawn(context_.container->notifier(authProvider)->startLogin());
}

void LoginScreen::onCountdownTick() {
  now_ = async::clock().now();
  GtkWidget* card = bodies_[static_cast<std::size_t>(Body::awaiting)].get();
  // A tick can find no card, or a last built state of another kind, in which case as<>() would
  // throw; such a tick only moves the time on.
  if (card && built_ && built_->is<AuthAwaitingActivation>()) {
    DeviceCodeCard::update(card, built_->as<AuthAwaitingActivation>().authorization, now_);
  }
}

// The root pointer is copied out first, because the screen is moved away in the call that hands it
// to that widget.
GtkWidget* LoginScreen::create(const ScreenContext& context) {
  std::shared_ptr<LoginScreen> screen(new LoginScreen(context));
  GtkWidget* root = screen->root_;
  return view::giveToWidget(root, kScreenKey, std::move(screen));
}

}  // namespace pellora
