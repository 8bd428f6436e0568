/*
 * Puts a sign-in state into a provider container and checks where the app's router then stands.
 * The container's auth controller is replaced by one the tests can set, so a redirect shows only
 * in the location the router ends on, after a navigation or after a state change alone. Each
 * fixture test has its own container, and the states published in it build on one another. The
 * last test needs no container: it builds a router from the route table to check matching and
 * popping.
 */
#include "core/router/app_router_provider.h"

#include "features/auth/presentation/auth_notifier.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellora;

namespace {

// A sign-in controller whose state the test sets directly.
class ScriptedAuthNotifier : public AuthNotifier {
 public:
  void publish(const AuthState& state) { setState(state); }
};

DeviceAuthorization code() {
  return DeviceAuthorization("secret-device", "CODE", "https://id.example/device", {},
                             async::DateTime::local(2026, 3, 14, 13), 5);
}

class RouterTest : public ::testing::Test {
 protected:
  RouterTest()
      : container(
            {authProvider.overrideWith([] { return std::make_shared<ScriptedAuthNotifier>(); })}) {}

  // The static cast is valid only because the container's override makes a ScriptedAuthNotifier;
  // with another controller behind authProvider it would be undefined behaviour.
  void signIn(const AuthState& state) {
    std::static_pointer_cast<ScriptedAuthNotifier>(container.notifier(authProvider))
        ->publish(state);
  }
  std::shared_ptr<Router> router() { return container.read(appRouterProvider); }

  providers::ProviderContainer container;
};

TEST_F(RouterTest, RedirectRuleDecidesWhereEachNavigationEnds) {
  const auto tokens = std::make_shared<const AuthTokens>(
      "secret-a", "secret-r", async::DateTime::local(2026, 3, 14, 13), std::nullopt);
  struct Case {
    const char* name;
    AuthState state;
    std::string to;
    std::string endsOn;
  };
  const Case cases[] = {
      {"loading lets the board through", AuthLoading{}, "/home", "/home"},
      {"initial lets the board through", AuthInitial{}, "/home/settings", "/home/settings"},
      {"awaiting on settings", AuthAwaitingActivation{code()}, "/home/settings", "/login"},
      {"error on settings", AuthError{NetworkFailure::make()}, "/home/settings", "/login"},
      {"awaiting stays on sign-in", AuthAwaitingActivation{code()}, "/login", "/login"},
      {"signed out on the board", AuthUnauthenticated{}, "/home", "/login"},
      {"signed in on sign-in", AuthAuthenticated{tokens}, "/login", "/home"},
      {"signed in on settings", AuthAuthenticated{tokens}, "/home/settings", "/home/settings"},
  };
  // The cases share one container, so publishing a state may already move the router; only the
  // place reached after go() is compared.
  for (const auto& c : cases) {
    signIn(c.state);
    router()->go(c.to);
    EXPECT_EQ(router()->location(), c.endsOn) << c.name;
  }
}

TEST_F(RouterTest, SignInChangesMoveTheDeviceButAnEqualStateDoesNotRefresh) {
  signIn(AuthUnauthenticated{});
  auto appRouter = router();
  EXPECT_EQ(appRouter->location(), "/login");
  int changes = 0;
  // Set after the first redirect to /login, so that move is not counted.
  appRouter->setChangeListener([&](const auto&, const auto&) { ++changes; });

  signIn(AuthLoading{});
  signIn(AuthAwaitingActivation{code()});
  EXPECT_EQ(appRouter->location(), "/login");
  // Loading and awaiting both leave the router on /login, so the listener is not called.
  EXPECT_EQ(changes, 0);

  const auto tokens = std::make_shared<const AuthTokens>(
      "secret-a", "secret-r", async::DateTime::local(2026, 3, 14, 13), std::nullopt);
  signIn(AuthAuthenticated{tokens});
  EXPECT_EQ(appRouter->location(), "/home");
  appRouter->push("/home/settings");
  EXPECT_EQ(appRouter->matchedRoutes(), (std::vector<std::string>{"home", "settings"}));

  // While the board is on screen with settings on top, a sign-out goes to sign-in.
  signIn(AuthUnauthenticated{});
  EXPECT_EQ(appRouter->location(), "/login");
  // Sign-in to /home, the push of settings and the return to /login make three.
  EXPECT_EQ(changes, 3);
}

TEST_F(RouterTest, TheRefreshSlotHoldsOneListener) {
  auto notifier = container.notifier(routerProvider);
  int first = 0;
  int second = 0;
  // The slot tells listeners apart by their shared pointer, so the same pointer has to be passed
  // to add and to remove.
  const auto firstListener = std::make_shared<const std::function<void()>>([&] { ++first; });
  const auto secondListener = std::make_shared<const std::function<void()>>([&] { ++second; });
  notifier->addListener(firstListener);
  notifier->addListener(secondListener);  // replaces
  signIn(AuthUnauthenticated{});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  notifier->removeListener(firstListener);  // not the stored one: nothing happens
  signIn(AuthLoading{});
  EXPECT_EQ(second, 2);
  notifier->removeListener(secondListener);
  signIn(AuthUnauthenticated{});
  EXPECT_EQ(second, 2);
}

TEST(RouterMatchTest, PopReturnsToTheParentAndUnknownLocationsAreIgnored) {
  Router router(AppRoutes::table(), "/home/settings", {});
  std::vector<std::string> previous;
  router.setChangeListener([&](const auto& before, const auto&) { previous = before; });
  router.pop();
  EXPECT_EQ(router.location(), "/home");
  EXPECT_EQ(previous, (std::vector<std::string>{"home", "settings"}));
  router.pop();  // no parent
  EXPECT_EQ(router.location(), "/home");
  router.go("/nowhere");
  EXPECT_EQ(router.location(), "/home");
  // A route has to cover the location entirely and in whole segments: a further segment fails, and
  // so does /homes, although it begins with /home.
  EXPECT_FALSE(router.match("/home/settings/more"));
  EXPECT_FALSE(router.match("/homes"));
}

}  // namespace
