#include "features/queue_display/presentation/queue_display_screen.h"

#include "async/alive.h"
#include "core/config/kiosk_options_provider.h"
#include "core/icons/icon_button.h"
#include "core/router/app_routes.h"
#include "core/settings/number_size_notifier.h"
#include "core/theme/app_background.h"
#include "embedding/trace.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/queue_display/presentation/board_style.h"
#include "features/queue_display/presentation/confirm_logout_dialog.h"
#include "features/queue_display/presentation/connection_notice.h"
#include "features/queue_display/presentation/newly_ready_overlay.h"
#include "features/queue_display/presentation/overlay_announcer.h"
#include "features/queue_display/presentation/queue_connection_notifier.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "features/queue_display/presentation/queue_number_column.h"
#include "view/cross_fade_switcher.h"
#include "view/curves.h"
#include "view/find_descendant.h"
#include "view/hold_to_activate.h"
#include "view/widget_owned.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pellora {
namespace {

constexpr char kScreenKey[] = "pellora-queue-display-screen";
constexpr int kEdge = 24;
constexpr int kButtonGap = 8;
constexpr int kNoticeGap = 16;

// The overlay child of the switcher that shows number, if one is still there (fading out).
GtkWidget* overlayShowing(GtkWidget* switcher, std::int64_t number) {
  return view::findDescendant(switcher, [switcher, number](GtkWidget* widget) {
    return gtk_widget_get_parent(widget) == switcher &&
           G_TYPE_CHECK_INSTANCE_TYPE(widget, NewlyReadyOverlay::type()) &&
           NewlyReadyOverlay::numberOf(widget) == number;
  });
}

GdkRGBA rgbaOf(Argb color) {
  return GdkRGBA{redOf(color) / 255.0, greenOf(color) / 255.0, blueOf(color) / 255.0,
                 alphaOf(color) / 255.0};
}

// "board: preparing=[1,2] ready=[3] overlay=3" for the end-to-end tests: order numbers only.
std::string traceLine(const QueueDisplayState& state) {
  std::ostringstream line;
  const auto list = [&line](const std::vector<std::int64_t>& numbers) {
    line << '[';
    for (std::size_t i = 0; i < numbers.size(); ++i) line << (i ? "," : "") << numbers[i];
    line << ']';
  };
  line << "board: preparing=";
  list(state.preparing().values());
  line << " ready=";
  list(state.ready().values());
  line << " overlay=";
  if (const auto number = state.activeOverlayNumber()) {
    line << *number;
  } else {
    line << "none";
  }
  return line.str();
}

}  // namespace

GtkWidget* QueueDisplayScreen::create(const ScreenContext& context) {
  std::shared_ptr<QueueDisplayScreen> screen(new QueueDisplayScreen(context));
  screen->self_ = screen;  // _confirmLogout only watches it
  GtkWidget* root = view::giveToWidget(screen->root_, kScreenKey, screen);
  // A chime, the number spoken, and screen readers, for every number the overlay announces.
  OverlayAnnouncer::attach(root, context);
  return root;
}

QueueDisplayScreen::QueueDisplayScreen(const ScreenContext& context) : context_(context) {
  const AppLocalizations& texts = *context_.localizations;
  const Theme& theme = context_.theme->value();

  GtkWidget* settings = settingsButton_ =
      icons::createIconButton(icons::Icon::settings, texts.settingsTitle());
  GtkWidget* logout = logoutButton_ = icons::createIconButton(icons::Icon::logout, texts.signOut());
  // On a wall, a customer's tap must not open the settings or sign the board out. The guard
  // comes before the handlers below: it holds back the clicks it refuses.
  if (context_.container->read(kioskOptionsProvider)->holdGuard) {
    for (GtkWidget* button : {settings, logout}) {
      view::HoldToActivate::attach(button, texts.holdToOpen(), rgbaOf(theme.colorScheme.primary));
    }
  }
  g_signal_connect(settings, "clicked", G_CALLBACK(+[](GtkButton*, QueueDisplayScreen* screen) {
                     screen->context_.router->push(std::string(AppRoutes::settings));
                   }),
                   this);
  g_signal_connect(logout, "clicked", G_CALLBACK(+[](GtkButton*, QueueDisplayScreen* screen) {
                     async::spawn(_confirmLogout(screen->self_));
                   }),
                   this);
  connectionNotice_ = ConnectionNotice::create();
  gtk_widget_set_margin_end(connectionNotice_, kNoticeGap - kButtonGap);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kButtonGap);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_margin_top(buttons, 16);
  gtk_widget_set_margin_end(buttons, 16);
  gtk_container_add(GTK_CONTAINER(buttons), connectionNotice_);
  gtk_container_add(GTK_CONTAINER(buttons), settings);
  gtk_container_add(GTK_CONTAINER(buttons), logout);

  preparing_ = QueueNumberColumn::create(texts.preparingColumn(), {}, false, theme);
  ready_ = QueueNumberColumn::create(texts.readyColumn(), {}, true, theme);
  GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  gtk_style_context_add_class(gtk_widget_get_style_context(divider), "board-divider");
  installBoardStyle(gtk_widget_get_screen(divider));
  gtk_widget_set_margin_start(divider, kEdge);
  gtk_widget_set_margin_end(divider, kEdge);
  GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_margin_start(columns, kEdge);
  gtk_widget_set_margin_end(columns, kEdge);
  gtk_widget_set_margin_bottom(columns, kEdge);
  gtk_widget_set_margin_top(columns, 8);
  gtk_box_pack_start(GTK_BOX(columns), preparing_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(columns), divider, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(columns), ready_, TRUE, TRUE, 0);
  // Equal widths whatever the headings ask for.
  GtkSizeGroup* equal = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  gtk_size_group_add_widget(equal, preparing_);
  gtk_size_group_add_widget(equal, ready_);
  g_object_unref(equal);

  GtkWidget* board = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(board), buttons, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(board), columns, TRUE, TRUE, 0);

  // The overlay layer lets the pointer through to the board; a NewlyReadyOverlay in it takes
  // the pointer itself while it is there.
  overlaySwitcher_ = view::CrossFadeSwitcher::create();
  layers_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(layers_), board);
  gtk_overlay_add_overlay(GTK_OVERLAY(layers_), overlaySwitcher_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(layers_), overlaySwitcher_, TRUE);

  root_ = AppBackground::create(layers_, theme);
  gtk_widget_show_all(root_);
  binding_ = std::make_unique<view::StateBinding<QueueDisplayState>>(
      root_, [this](const QueueDisplayState& state) { _build(state); });

  boardSubscription_ = context_.container->listen(
      queueDisplayProvider,
      [this](const QueueDisplayState&, const QueueDisplayState& next) { binding_->set(next); });
  themeSubscription_ =
      context_.theme->changes().listen([this](const Theme& next) { _applyTheme(next); });
  numberSizeSubscription_ = context_.container->listen(
      numberSizeProvider, [this](NumberSize, NumberSize next) { _applyNumberSize(next); });
  _applyNumberSize(context_.container->read(numberSizeProvider));
  connectionSubscription_ = context_.container->listen(
      queueConnectionProvider,
      [this](const QueueConnectionState&, const QueueConnectionState& next) {
        _followConnection(next);
      });
  // The first state is shown at once, before the first frame.
  binding_->set(context_.container->read(queueDisplayProvider));
  binding_->flush();
  _followConnection(context_.container->read(queueConnectionProvider));
}

QueueDisplayScreen::~QueueDisplayScreen() = default;

void QueueDisplayScreen::_build(const QueueDisplayState& state) {
  if (embedding::traceEnabled()) embedding::trace(traceLine(state));
  QueueNumberColumn::setNumbers(preparing_, state.preparing().values());
  QueueNumberColumn::setNumbers(ready_, state.ready().values());
  _showOverlay(state.activeOverlayNumber());
  _letButtonsTakeFocus(!state.activeOverlayNumber());
}

// The overlay takes the pointer; the keys must not reach the buttons beneath it either, so while
// a number is announced they give up the focus and cannot take it.
void QueueDisplayScreen::_letButtonsTakeFocus(bool allowed) {
  for (GtkWidget* button : {settingsButton_, logoutButton_}) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(button);
    if (!allowed && GTK_IS_WINDOW(toplevel) &&
        gtk_window_get_focus(GTK_WINDOW(toplevel)) == button) {
      gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
    }
    gtk_widget_set_can_focus(button, allowed);
    // A hold that began before the overlay came must not end under it.
    if (!allowed) view::HoldToActivate::cancel(button);
  }
}

void QueueDisplayScreen::_applyNumberSize(NumberSize size) {
  numberSize_ = size;
  // The columns blend to the new size; an overlay being shown keeps its size, the next one
  // takes the new one.
  QueueNumberColumn::setScale(preparing_, numberSizeScale(size));
  QueueNumberColumn::setScale(ready_, numberSizeScale(size));
}

void QueueDisplayScreen::_followConnection(const QueueConnectionState& state) {
  connectionNoticeTimer_.cancel();
  if (state.isLive()) {
    if (!ConnectionNotice::isShown(connectionNotice_)) return;
    ConnectionNotice::hide(connectionNotice_);
    if (embedding::traceEnabled()) embedding::trace("connection-notice: hidden");
    return;
  }
  if (ConnectionNotice::isShown(connectionNotice_)) return;
  const auto show = [this, lastLive = state.lastLive()] {
    ConnectionNotice::show(connectionNotice_, *context_.localizations,
                           context_.theme->value().textTheme, lastLive);
    if (embedding::traceEnabled()) embedding::trace("connection-notice: shown");
  };
  const async::Duration down = async::clock().elapsed() - state.since();
  if (down >= connectionNoticeDelay) {
    show();
  } else {
    // The timer dies with the screen, so `this` is alive whenever it fires.
    connectionNoticeTimer_ = async::Timer::after(connectionNoticeDelay - down, show);
  }
}

void QueueDisplayScreen::_showOverlay(std::optional<std::int64_t> number) {
  GtkWidget* shown = view::CrossFadeSwitcher::current(overlaySwitcher_);
  const std::optional<std::int64_t> shownNumber =
      shown ? std::optional(NewlyReadyOverlay::numberOf(shown)) : std::nullopt;
  // The same content: it stays as it is, with no new animation.
  if (shownNumber == number) return;
  GtkWidget* next = nullptr;
  if (number) {
    next = overlayShowing(overlaySwitcher_, *number);
    if (!next) {
      next = NewlyReadyOverlay::create(*number, context_.localizations->readyOverlay(),
                                       context_.theme->value(), numberSizeScale(numberSize_));
    }
  }
  // Fades and grows in from nothing; the outgoing one fades and shrinks to nothing.
  view::CrossFadeSwitcher::switchTo(overlaySwitcher_, next, overlaySwitchDuration,
                                    view::Curves::easeOutCubic, view::Curves::easeInCubic, 0.0);
}

void QueueDisplayScreen::_applyTheme(const Theme& theme) {
  AppBackground::setTheme(root_, theme);
  for (GtkWidget* button : {settingsButton_, logoutButton_}) {
    view::HoldToActivate::setRingColor(button, rgbaOf(theme.colorScheme.primary));
  }
  QueueNumberColumn::setTheme(preparing_, theme);
  QueueNumberColumn::setTheme(ready_, theme);
  gtk_container_foreach(
      GTK_CONTAINER(overlaySwitcher_),
      [](GtkWidget* child, gpointer data) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, NewlyReadyOverlay::type())) {
          NewlyReadyOverlay::setTheme(child, *static_cast<const Theme*>(data));
        }
      },
      const_cast<Theme*>(&theme));
}

async::Task<void> QueueDisplayScreen::_confirmLogout(std::weak_ptr<QueueDisplayScreen> self) {
  std::shared_ptr<QueueDisplayScreen> screen = async::alive(self);
  if (!screen) co_return;
  const AppLocalizations& texts = *screen->context_.localizations;
  ConfirmDialogTexts dialog{texts.signOutConfirmTitle(), texts.signOutConfirmMessage(),
                            texts.cancel(), texts.signOut()};
  GtkWidget* host = screen->layers_;
  const TextTheme textTheme = screen->context_.theme->value().textTheme;
  const std::shared_ptr<providers::ProviderContainer> container = screen->context_.container;
  // Not kept alive while the dialog waits: the screen may go meanwhile.
  screen.reset();

  const bool confirmed = co_await ConfirmLogoutDialog::show(host, std::move(dialog), textTheme);
  if (!confirmed) co_return;
  // The sign-in state changes and the navigation rule moves away; this screen does not navigate.
  const std::shared_ptr<AuthNotifier> auth = container->notifier(authProvider);
  co_await auth->logout();
}

}  // namespace pellora
