// Sign-in and token renewal when the identity provider fails: nothing listening, error statuses,
// pages that are no JSON, requests that hang, and a refresh token it refuses (invalid_grant).
// What the sign-in screen shows is the message of the failure the controller publishes; once the
// provider behaves again, the next attempt signs in. A renewal that fails for a passing reason
// never loses the stored session: on the board it is retried every 30 s, and at start the board
// opens and renews once it can. Only a refresh token refused for good (invalid_grant) ends the
// session and leads to the sign-in screen.
//
// The real controller, use cases, repository, token store service and router, with the identity
// provider's client pointed at an in-process server on 127.0.0.1 and the secret store in memory;
// the board test adds the real queue channel and a STOMP server. Timers run on a virtual clock.
#include "core/router/app_router_provider.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/secure_storage_service_provider.h"
#include "features/auth/data/auth_remote_data_source.h"
#include "features/auth/data/auth_remote_data_source_provider.h"
#include "features/auth/domain/auth_failure.h"
#include "features/auth/presentation/auth_failure_message.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/queue_display/data/queue_display_remote_data_source_provider.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "http/http_client.h"
#include "http_test_server.h"
#include "l10n/app_localizations.h"
#include "providers/providers.h"
#include "secret_store/in_memory_secret_store.h"
#include "stomp_test_server.h"
#include "view/locale.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;
using pellora::testing::HttpTestServer;
using pellora::testing::Reply;
using pellora::testing::runUntil;

constexpr const char* kDevicePath = "/realms/restaurant/protocol/openid-connect/auth/device";
constexpr const char* kTokenPath = "/realms/restaurant/protocol/openid-connect/token";
constexpr const char* kNetworkMessage = "Network error. Please check your internet connection.";
constexpr const char* kUnknownMessage = "An unknown error occurred.";
constexpr const char* kProgress = "progress indicator";
const std::string kDestination = "/topic/restaurants/1004/queue-numbers";

const Reply kErrorPage =
    Reply::text(500, "text/html", "<html><body><h1>Internal Server Error</h1></body></html>");
const Reply kNotFoundPage = Reply::text(404, "text/html", "<html><body>Not Found</body></html>");
const Reply kLoginPage = Reply::text(200, "text/html", "<html><body>Please sign in</body></html>");
const Reply kRefused =
    Reply::json(400, R"({"error":"invalid_grant","error_description":"Token is not active"})");
const Reply kNewTokens =
    Reply::json(200, R"({"access_token":"secret-access-new","refresh_token":"secret-refresh-new",)"
                     R"("expires_in":3600})");

// The sign-in side of the program over an in-process identity provider.
class SignInWorld {
  // First, so it outlives everything that schedules timers on it.
  pellora::testing::VirtualClock clock_;

 public:
  // `timeout`: the identity provider's client's time-out (30 s in the program).
  explicit SignInWorld(std::chrono::seconds timeout = 30s,
                       std::optional<std::string> queueSocketUrl = std::nullopt) {
    idp.script(kDevicePath, {deviceReply()});
    idp.script(kTokenPath, {kNewTokens});
    std::vector<providers::Override> overrides{
        authRemoteDataSourceProvider.overrideWithValue(std::make_shared<AuthRemoteDataSource>(
            std::make_shared<http::HttpClient>(timeout, timeout), idp.url(kDevicePath),
            idp.url(kTokenPath))),
        secureStorageServiceProvider.overrideWithValue(
            std::make_shared<SecureStorageService>(store))};
    if (queueSocketUrl) {
      overrides.push_back(queueDisplayRemoteDataSourceProvider.overrideWith(
          [url = *queueSocketUrl](providers::Ref& ref) {
            return std::make_shared<QueueDisplayRemoteDataSource>(
                ref.read(authRepositoryProvider), ref.read(secureStorageServiceProvider), url,
                [](const std::string&) {});
          }));
    }
    container = std::make_unique<providers::ProviderContainer>(std::move(overrides));
    router_ = container->read(appRouterProvider);
    published_ = container->listen(authProvider, [this](const AuthState&, const AuthState& next) {
      published.push_back(next);
    });
  }

  Reply deviceReply() const {
    return Reply::json(200, R"({"device_code":"secret-device","user_code":"WDJB-MJHT",)"
                            R"("verification_uri":")" +
                                idp.url("/device") + R"(","expires_in":600,"interval":1})");
  }
  // An expired (or, with a positive `expiresIn`, a current) session in the store.
  void seedSession(async::Duration expiresIn) {
    store->seed("auth_access_token", "secret-access-old");
    store->seed("auth_refresh_token", "secret-refresh-old");
    store->seed("auth_id_token", "secret-id-old");
    store->seed("auth_expiry", (clock_.now() + expiresIn).toIso8601());
  }

  std::shared_ptr<AuthNotifier> notifier() { return container->notifier(authProvider); }
  AuthState state() { return container->read(authProvider); }
  const std::string& route() const { return router_->location(); }
  // The body of the sign-in screen for the current state, by the screen's own rule: the
  // failure's message, the user code of the card, or the progress indicator.
  std::string screen() {
    const AuthState current = state();
    if (current.is<AuthError>()) return messageFor(*current.as<AuthError>().failure, *english_);
    if (current.is<AuthAwaitingActivation>()) {
      return "code " + current.as<AuthAwaitingActivation>().authorization.userCode();
    }
    return kProgress;
  }
  std::size_t requests(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : idp.requests()) count += request.path == path;
    return count;
  }

  // Runs the start's restore to its end.
  ::testing::AssertionResult restore() {
    auto start = notifier()->initialize();
    start.start();
    if (!runUntil([&] { return start.done(); }, 10s)) {
      return ::testing::AssertionFailure() << "the restore did not end";
    }
    return ::testing::AssertionSuccess();
  }
  // One attempt, as the sign-in screen starts it, until it shows a code or a failure.
  ::testing::AssertionResult startAttempt() {
    async::spawn(notifier()->startLogin());
    if (!runUntil([&] { return !state().is<AuthLoading>(); }, 10s)) {
      return ::testing::AssertionFailure() << "still loading";
    }
    return ::testing::AssertionSuccess();
  }
  // The poll's first request goes out one interval (1 s) after the code is shown.
  ::testing::AssertionResult pollOnce() {
    const std::size_t before = requests(kTokenPath);
    clock_.advance(1s);
    if (!runUntil(
            [&] { return requests(kTokenPath) > before || !state().is<AuthAwaitingActivation>(); },
            5s)) {
      return ::testing::AssertionFailure() << "no token request";
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult settlesAs(const std::function<bool(const AuthState&)>& done) {
    if (!runUntil([&] { return done(state()); }, 10s)) {
      return ::testing::AssertionFailure() << "the state is " << state();
    }
    return ::testing::AssertionSuccess();
  }
  // A whole sign-in once the provider behaves: code, approval, the board.
  ::testing::AssertionResult signsIn() {
    if (auto started = startAttempt(); !started) return started;
    if (!state().is<AuthAwaitingActivation>()) {
      return ::testing::AssertionFailure() << "no code: " << state();
    }
    if (auto polled = pollOnce(); !polled) return polled;
    if (auto done = settlesAs([](const AuthState& s) { return s.is<AuthAuthenticated>(); });
        !done) {
      return done;
    }
    if (route() != "/home") return ::testing::AssertionFailure() << "on " << route();
    if (const auto& entries = store->entries();
        entries.count("auth_access_token") == 0 ||
        entries.at("auth_access_token") != "secret-access-new") {
      return ::testing::AssertionFailure() << "the new tokens were not stored";
    }
    return ::testing::AssertionSuccess();
  }

  void advance(async::Duration by) { clock_.advance(by); }
  std::size_t pendingTimers() const { return clock_.pendingTimers(); }

  HttpTestServer idp;
  std::shared_ptr<secret_store::InMemorySecretStore> store =
      std::make_shared<secret_store::InMemorySecretStore>();
  std::unique_ptr<providers::ProviderContainer> container;
  std::vector<AuthState> published;

 private:
  std::shared_ptr<Router> router_;
  std::shared_ptr<const AppLocalizations> english_ = lookupAppLocalizations(view::Locale("en"));
  providers::ProviderSubscription published_;
};

// A fault of the provider, or none: nothing listens at its address.
using Fault = std::optional<Reply>;

TEST(IdentityProviderFaultsTest, EachFaultOfASignInAttemptShowsItsMessageAndTheNextAttemptSignsIn) {
  struct Case {
    const char* name;
    const char* path;  // the endpoint that fails
    Fault fault;
    const char* message;
  };
  const Case cases[] = {
      {"code request: nothing listening", kDevicePath, std::nullopt, kNetworkMessage},
      {"code request: 500 error page", kDevicePath, kErrorPage, kNetworkMessage},
      {"code request: 404 error page", kDevicePath, kNotFoundPage, kNetworkMessage},
      {"code request: 200 with a page, no JSON", kDevicePath, kLoginPage, kUnknownMessage},
      {"poll: nothing listening", kTokenPath, std::nullopt, kNetworkMessage},
      {"poll: 500 error page", kTokenPath, kErrorPage, kNetworkMessage},
      {"poll: 404 error page", kTokenPath, kNotFoundPage, kNetworkMessage},
      {"poll: 200 with a page, no JSON", kTokenPath, kLoginPage, kUnknownMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignInWorld world;
    const bool atCodeRequest = c.path == std::string(kDevicePath);
    if (c.fault) world.idp.script(c.path, {*c.fault});
    if (!c.fault && atCodeRequest) world.idp.stopListening();

    ASSERT_TRUE(world.startAttempt());
    if (!atCodeRequest) {
      ASSERT_EQ(world.screen(), "code WDJB-MJHT");
      if (!c.fault) world.idp.stopListening();
      ASSERT_TRUE(world.pollOnce());
    }
    ASSERT_TRUE(world.settlesAs([](const AuthState& s) { return s.is<AuthError>(); }));
    EXPECT_EQ(world.screen(), c.message);
    EXPECT_EQ(world.route(), "/login");
    EXPECT_TRUE(world.store->entries().empty());

    // The provider behaves again; the screen's next attempt (4 s later) signs in.
    if (c.fault) {
      world.idp.script(kDevicePath, {world.deviceReply()});
      world.idp.script(kTokenPath, {kNewTokens});
    } else {
      world.idp.listenAgain();
    }
    EXPECT_TRUE(world.signsIn());
  }
}

// A request that never gets an answer: a new attempt or a sign-out aborts the poll's request at
// once and nothing of it is shown; with nobody to abort it, the client's time-out ends it (1 s
// here, 30 s in the program) as a network error.
TEST(IdentityProviderFaultsTest, AHangingRequestEndsByANewAttemptBySignOutOrByTheTimeOut) {
  {
    SignInWorld world;
    world.idp.script(kTokenPath, {Reply::never()});
    ASSERT_TRUE(world.startAttempt());
    ASSERT_TRUE(world.pollOnce());
    ASSERT_TRUE(runUntil([&] { return world.idp.unansweredCount() == 1; }));

    // "Request a new code".
    ASSERT_TRUE(world.startAttempt());
    EXPECT_EQ(world.screen(), "code WDJB-MJHT");
    EXPECT_TRUE(runUntil([&] { return world.idp.unansweredClosedByClient(0); }, 2s));

    ASSERT_TRUE(world.pollOnce());
    ASSERT_TRUE(runUntil([&] { return world.idp.unansweredCount() == 2; }));
    async::spawn(world.notifier()->logout());
    ASSERT_TRUE(world.settlesAs([](const AuthState& s) { return s.is<AuthUnauthenticated>(); }));
    EXPECT_TRUE(runUntil([&] { return world.idp.unansweredClosedByClient(1); }, 2s));
    EXPECT_EQ(world.route(), "/login");
    for (const auto& state : world.published) {
      EXPECT_FALSE(state.is<AuthError>()) << state;
    }
  }
  for (const char* path : {kDevicePath, kTokenPath}) {
    SCOPED_TRACE(path);
    SignInWorld world(1s);
    world.idp.script(path, {Reply::never()});
    ASSERT_TRUE(world.startAttempt());
    if (path == std::string(kTokenPath)) {
      ASSERT_TRUE(world.pollOnce());
    }
    ASSERT_TRUE(world.settlesAs([](const AuthState& s) { return s.is<AuthError>(); }));
    EXPECT_EQ(world.screen(), kNetworkMessage);
    world.idp.script(path, {path == std::string(kTokenPath) ? kNewTokens : world.deviceReply()});
    EXPECT_TRUE(world.signsIn());
  }
}

// At start an expired session is renewed. A provider that refuses the refresh token ends the
// session: the stored set is deleted and the sign-in screen asks for a code at once. Any other
// failure may pass (a board often starts before the network after a power cut): the board opens
// with the stored set, and the stored session stays as it was.
TEST(IdentityProviderFaultsTest, AtStartOnlyARefusedRefreshTokenLeadsToSignIn) {
  struct Case {
    const char* name;
    Fault fault;
    bool ends;
    std::chrono::seconds timeout = 30s;
  };
  const Case cases[] = {
      {"invalid_grant", kRefused, true},
      {"nothing listening", std::nullopt, false},
      {"500 error page", kErrorPage, false},
      {"200 with a page, no JSON", kLoginPage, false},
      {"another OAuth error", Reply::json(400, R"({"error":"invalid_client"})"), false},
      {"no answer", Reply::never(), false, 1s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignInWorld world(c.timeout);
    world.seedSession(-1min);
    const auto stored = world.store->entries();
    if (c.fault) {
      world.idp.script(kTokenPath, {*c.fault});
    } else {
      world.idp.stopListening();
    }

    ASSERT_TRUE(world.restore());
    EXPECT_EQ(world.requests(kTokenPath), c.fault ? 1u : 0u);
    if (!c.ends) {
      EXPECT_TRUE(world.state().is<AuthAuthenticated>()) << world.state();
      EXPECT_EQ(world.route(), "/home");
      EXPECT_TRUE(world.store->entries() == stored) << "the stored session changed";
      continue;
    }
    EXPECT_TRUE(world.state().is<AuthUnauthenticated>()) << world.state();
    EXPECT_EQ(world.route(), "/login");
    EXPECT_EQ(world.screen(), kProgress);
    EXPECT_TRUE(world.store->entries().empty()) << "the ended session is still stored";
    world.idp.script(kTokenPath, {kNewTokens});
    EXPECT_TRUE(world.signsIn());
  }
}

// The board started while the provider was down (its token expired meanwhile) renews at once,
// then every 30 s, and connects with the new token once the provider answers: no new sign-in.
TEST(IdentityProviderFaultsTest, ABoardStartedWhileTheProviderIsDownRenewsOnceItIsBack) {
  pellora::testing::StompTestServer queue;
  SignInWorld world(30s, queue.url());
  world.seedSession(-1min);
  world.idp.stopListening();
  ASSERT_TRUE(world.restore());
  ASSERT_EQ(world.route(), "/home");

  auto board = world.container->listen(queueDisplayProvider,
                                       [](const QueueDisplayState&, const QueueDisplayState&) {});
  // The first renewal goes out at once and fails (nothing listens); the next comes 30 s later.
  ASSERT_TRUE(runUntil([&] { return queue.connectionCount() >= 1; }));
  world.advance(0s);
  runUntil([] { return false; }, 300ms);  // the refusal of the connection comes back
  world.idp.listenAgain();
  world.idp.script(kTokenPath, {kNewTokens});
  world.advance(30s);
  ASSERT_TRUE(runUntil(
      [&] {
        const std::size_t last = queue.connectionCount() - 1;
        return queue.connectionCount() >= 2 && !queue.subscriptions(last).empty() &&
               queue.frames(last).at(0).header("Authorization") == "Bearer secret-access-new";
      },
      10s));
  EXPECT_TRUE(world.state().is<AuthAuthenticated>());
  EXPECT_EQ(world.store->entries().at("auth_refresh_token"), "secret-refresh-new");
  board.close();
  runUntil([&] {
    for (std::size_t i = 0; i < queue.connectionCount(); ++i) {
      if (queue.isOpen(i)) return false;
    }
    return true;
  });
}

// On the board, a refresh token refused for good ends the session: the stored set is deleted and
// the navigation rule shows the sign-in screen.
TEST(IdentityProviderFaultsTest, ARefusedRefreshTokenOnTheBoardEndsTheSession) {
  pellora::testing::StompTestServer queue;
  SignInWorld world(30s, queue.url());
  world.seedSession(3min);  // the renewal is due a minute from now
  world.idp.script(kTokenPath, {kRefused});
  ASSERT_TRUE(world.restore());
  ASSERT_EQ(world.route(), "/home");
  auto board = world.container->listen(queueDisplayProvider,
                                       [](const QueueDisplayState&, const QueueDisplayState&) {});
  ASSERT_TRUE(
      runUntil([&] { return queue.connectionCount() == 1 && !queue.subscriptions().empty(); }));
  world.advance(60s);
  ASSERT_TRUE(world.settlesAs([](const AuthState& s) { return s.is<AuthUnauthenticated>(); }));
  EXPECT_EQ(world.route(), "/login");
  EXPECT_TRUE(world.store->entries().empty());
  // Leaving the board ends the feed, as after a sign-out.
  board.close();
  EXPECT_TRUE(runUntil([&] { return !queue.isOpen(0); }));
}

// On the board, a renewal that fails for a passing reason changes nothing the user sees: the
// sign-in state, the stored session and the open connection stay, and the renewal is tried again
// every 30 s. Once the provider renews, the board reconnects with the new token.
TEST(IdentityProviderFaultsTest, AFailedRenewalOnTheBoardKeepsTheSessionAndIsRetriedEvery30s) {
  pellora::testing::StompTestServer queue;
  SignInWorld world(30s, queue.url());
  world.seedSession(3min);  // the renewal is due a minute from now
  const auto stored = world.store->entries();
  world.idp.script(kTokenPath, {kErrorPage});
  ASSERT_TRUE(world.restore());
  ASSERT_TRUE(world.state().is<AuthAuthenticated>());
  ASSERT_EQ(world.route(), "/home");

  auto board = world.container->listen(queueDisplayProvider,
                                       [](const QueueDisplayState&, const QueueDisplayState&) {});
  const auto shown = [&] { return world.container->read(queueDisplayProvider); };
  ASSERT_TRUE(
      runUntil([&] { return queue.connectionCount() == 1 && !queue.subscriptions().empty(); }));
  queue.publish(kDestination, R"({"preparing":[5],"ready":[4]})");
  ASSERT_TRUE(runUntil([&] { return !shown().ready().empty(); }));

  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    world.advance(attempt == 1 ? 60s : 30s);
    ASSERT_TRUE(runUntil([&] { return world.requests(kTokenPath) == attempt; }));
    // The refusal has arrived once the next try is scheduled: the only timer.
    ASSERT_TRUE(runUntil([&] { return world.pendingTimers() == 1; }));
    EXPECT_TRUE(world.state().is<AuthAuthenticated>());
    EXPECT_EQ(world.route(), "/home");
    EXPECT_TRUE(world.store->entries() == stored) << "the stored session changed";
    EXPECT_EQ(queue.connectionCount(), 1u);
    EXPECT_TRUE(queue.isOpen(0));
  }
  EXPECT_EQ(shown(), QueueDisplayState({.preparing = {5}, .ready = {4}}));

  world.idp.script(kTokenPath, {kNewTokens});
  world.advance(30s);
  ASSERT_TRUE(
      runUntil([&] { return queue.connectionCount() == 2 && !queue.subscriptions(1).empty(); }));
  EXPECT_EQ(queue.frames(1).at(0).header("Authorization"), "Bearer secret-access-new");
  EXPECT_EQ(world.store->entries().at("auth_refresh_token"), "secret-refresh-new");
  ASSERT_TRUE(runUntil([&] { return !queue.isOpen(0); }));
  EXPECT_EQ(queue.frames(0).back().command, "DISCONNECT");
  queue.publish(kDestination, R"({"preparing":[],"ready":[4,5]})");
  EXPECT_TRUE(runUntil([&] { return shown() == QueueDisplayState({.ready = {4, 5}}); }));
  board.close();
  runUntil([&] { return !queue.isOpen(1); });
}

}  // namespace
}  // namespace pellora
