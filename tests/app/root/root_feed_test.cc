// The live feed under the root view: opening settings on top of the board keeps the board and
// its STOMP session; signing out ends the session.
#include "root/root_view.h"

#include "app/root/scripted_auth_notifier.h"
#include "core/router/app_router_provider.h"
#include "core/settings/locale_notifier.h"
#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/queue_display/data/queue_display_remote_data_source_provider.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "screen_test.h"
#include "secret_store/in_memory_secret_store.h"
#include "stomp_test_server.h"
#include "view/page_stack.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::ScriptedAuthNotifier;

// Runs the feed's data source against a STOMP server owned by the fixture, with tokens in an
// in-memory store and the sign-in state set by hand. The tests judge the session by the frames the
// server has received.
class RootFeedTest : public pellora::testing::ScreenTest {
 protected:
  RootFeedTest() {
    store_->seed("auth_access_token", "secret-access");
    store_->seed("auth_refresh_token", "secret-refresh");
    // Written as ISO 8601 text and counted from the test's clock, which the test moves by a few
    // transitions, far less than the hour.
    store_->seed("auth_expiry", (clock_.now() + 1h).toIso8601());
    // No renewal falls due within the test, so the channel needs no sign-in repository.
    auto source = std::make_shared<QueueDisplayRemoteDataSource>(
        std::shared_ptr<AuthRepository>(), std::make_shared<SecureStorageService>(store_),
        server_.url(), [](const std::string&) {});
    container_ = std::make_shared<providers::ProviderContainer>(std::vector<providers::Override>{
        authProvider.overrideWith([] { return std::make_shared<ScriptedAuthNotifier>(); }),
        queueDisplayRemoteDataSourceProvider.overrideWithValue(source)});
  }

  void signIn(const AuthState& state) {
    std::static_pointer_cast<ScriptedAuthNotifier>(container_->notifier(authProvider))
        ->publish(state);
  }
  std::size_t disconnects() const {
    // Frames are asked for only once there is a connection; before that the count is simply zero.
    if (server_.connectionCount() == 0) return 0;
    const auto& frames = server_.frames();
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [](const auto& f) { return f.command == "DISCONNECT"; }));
  }
  // The same guard as in disconnects(): subscriptions are looked at only after a client has
  // connected.
  bool subscribed() const {
    return server_.connectionCount() > 0 && !server_.subscriptions().empty();
  }

  // The board page only holds the feed, as the board screen does.
  static ScreenFactories screens() {
    ScreenFactories factories;
    for (const char* route : {"login", "settings"}) {
      factories[route] = [](const ScreenContext&) { return gtk_label_new(nullptr); };
    }
    factories["home"] = [](const ScreenContext& context) {
      GtkWidget* page = gtk_label_new("board");
      // On the heap because it has to outlive this factory call. It lasts as long as the page: the
      // destroy handler deletes it, and that ends the listening. Without the handler the feed
      // would still be listened to after the board is gone.
      auto* feed = new providers::ProviderSubscription(context.container->listen(
          queueDisplayProvider, [](const QueueDisplayState&, const QueueDisplayState&) {}));
      // The plus sign turns the captureless lambda into a plain function pointer, which the cast
      // in G_CALLBACK needs.
      g_signal_connect(page, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer subscription) {
                         delete static_cast<providers::ProviderSubscription*>(subscription);
                       }),
                       feed);
      return page;
    };
    return factories;
  }

  // Members are destroyed in reverse order, so the container goes first and the server is still
  // there while the feed shuts down.
  pellora::testing::StompTestServer server_;
  std::shared_ptr<secret_store::InMemorySecretStore> store_ =
      std::make_shared<secret_store::InMemorySecretStore>();
  std::shared_ptr<providers::ProviderContainer> container_;
};

TEST_F(RootFeedTest, SettingsOnTopOfTheBoardKeepsTheSessionAndSignOutEndsIt) {
  // Signed in before the root is created, so the board is the first page and its subscription
  // starts the feed.
  signIn(AuthAuthenticated{std::make_shared<const AuthTokens>("secret-access", "secret-refresh",
                                                              clock_.now() + 1h, std::nullopt)});
  GtkWidget* root = RootView::create(
      container_, {view::SystemColorScheme::create({.portalBusName = "app.pellora.Test.NoPortal"}),
                   {view::Locale("en")},
                   screens()});
  showInWindow(root, 640, 400);
  // Waits for a real subscription; counting disconnects without a session would prove nothing.
  ASSERT_TRUE(pellora::testing::runUntil([&] { return subscribed(); }));

  const auto router = container_->read(appRouterProvider);
  router->push("/home/settings");
  // Moves past the transition, so that a board wrongly dropped by the push would be destroyed here
  // and delete its subscription.
  clock_.advance(view::PageStack::transitionDuration);
  router->pop();
  clock_.advance(view::PageStack::transitionDuration);
  // Gives an unwanted disconnect the chance to reach the server before zero is expected.
  pellora::testing::pumpMainContext();
  EXPECT_EQ(disconnects(), 0u);
  // A board that had been rebuilt and had connected again would show up as a second connection.
  EXPECT_EQ(server_.connectionCount(), 1u);
  EXPECT_TRUE(server_.isOpen());

  signIn(AuthUnauthenticated{});
  // The board is destroyed when the transition to the sign-in page ends, and the subscription goes
  // with it; before that the session need not close.
  clock_.advance(view::PageStack::transitionDuration);
  ASSERT_TRUE(pellora::testing::runUntil([&] { return disconnects() == 1; }));
}

}  // namespace
}  // namespace pellora
