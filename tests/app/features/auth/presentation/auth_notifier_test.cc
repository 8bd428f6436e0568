/*
 * Drives the authentication controller through sign-in, sign-out, restore and session end, with a
 * repository that answers only when the test completes a pending step. The fixture puts that
 * repository into a provider container and records each published state, so tests can check both
 * the current state and the whole sequence. A typical test spawns a controller call, completes the
 * code request, then completes the poll that this started. Requests and polls are kept in call
 * order, which lets a test answer overlapping attempts in any order and see which of them may
 * still publish.
 */
#include "features/auth/presentation/auth_notifier.h"

#include "completer.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/domain/auth_failure.h"
#include "silent_auth_repository.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace pellora;
using pellora::testing::Completer;
using pellora::testing::pumpMainContext;

namespace {

// A repository whose every answer the test gives by hand, recording what it was asked.
class ScriptedAuthRepository : public pellora::testing::SilentAuthRepository {
 public:
  // A deque leaves its existing elements in place when one is appended, so a completer that an
  // earlier attempt still waits on is not moved when the next attempt adds its own.
  std::deque<Completer<Result<DeviceAuthorization>>> codeRequests;
  std::deque<Completer<Result<AuthTokensPtr>>> polls;
  // Filled together with polls: pollTokens[i] is the token handed to the poll that polls[i]
  // answers.
  std::vector<async::CancellationToken> pollTokens;
  // Unlike the requests and polls, restore and deletion hold one answer each, so a test that needs
  // a second one must assign a fresh completer first.
  Completer<Result<std::optional<AuthTokensPtr>>> restore;
  Completer<Result<Unit>> deletion;
  int logoutCalls = 0;

  // Lets every step still waiting run to its end, so no coroutine frame outlives the test.
  void finishPending() {
    // Code requests end first and with a failure, so an attempt released here has no code to poll
    // with. Steps the test has already answered are skipped, as each completer takes one answer.
    for (auto& request : codeRequests) {
      if (!request.isCompleted())
        request.complete(Result<DeviceAuthorization>::failure(NetworkFailure::make()));
    }
    for (auto& poll : polls) {
      if (!poll.isCompleted())
        poll.complete(Result<AuthTokensPtr>::failure(NetworkFailure::make()));
    }
    if (!deletion.isCompleted()) deletion.complete(Result<Unit>::success(Unit{}));
  }

  // The n-th call is answered through codeRequests[n - 1], whichever attempt made it.
  async::Task<Result<DeviceAuthorization>> requestDeviceAuthorization() override {
    codeRequests.emplace_back();
    return codeRequests.back().wait();
  }
  // The authorization is ignored; the token is kept so that a test can see the controller cancel
  // the poll. Cancelling does not end the poll here: the test still has to complete it, which is
  // how late results are staged.
  async::Task<Result<AuthTokensPtr>> pollForToken(DeviceAuthorization,
                                                  async::CancellationToken token) override {
    pollTokens.push_back(token);
    polls.emplace_back();
    return polls.back().wait();
  }
  async::Task<Result<std::optional<AuthTokensPtr>>> getStoredTokens() override {
    return restore.wait();
  }
  // Throws as soon as it is called, so a controller that tried to renew tokens itself would not go
  // unnoticed.
  async::Task<Result<AuthTokensPtr>> refreshToken(std::string) override {
    throw std::logic_error("the controller never renews");
  }
  async::Task<Result<Unit>> logout() override {
    // Counted when the call arrives, not when the deletion completes.
    ++logoutCalls;
    return deletion.wait();
  }
};

// Everything but the user code is fixed, so two calls with "A" give equal values and "A" and "B"
// give different ones. Tests can therefore rebuild the expected authorization instead of keeping
// the first.
DeviceAuthorization authorization(const std::string& userCode) {
  return DeviceAuthorization("device-code-secret", userCode, "https://idp.example/device", {},
                             async::DateTime::local(2026, 3, 14, 12, 10), 5);
}

// Each call makes a new object, and AuthAuthenticated compares tokens by identity, not contents. A
// test must keep the pointer it hands to the repository and use that same one in the expected
// state.
AuthTokensPtr tokens() {
  return std::make_shared<const AuthTokens>("access-secret", "refresh-secret",
                                            async::DateTime::local(2026, 3, 14, 13), std::nullopt);
}

class AuthNotifierTest : public ::testing::Test {
 protected:
  AuthNotifierTest()
      : repository(std::make_shared<ScriptedAuthRepository>()),
        container({authRepositoryProvider.overrideWithValue(repository)}),
        subscription(container.listen(
            authProvider,
            [this](const AuthState&, const AuthState& next) { published.push_back(next); })) {}

  // The destructor body runs before any member is destroyed, so states published while the pending
  // steps finish still find the container, the subscription and the list alive.
  ~AuthNotifierTest() override { repository->finishPending(); }

  std::shared_ptr<AuthNotifier> notifier() { return container.notifier(authProvider); }
  AuthState state() { return container.read(authProvider); }

  // Declaration order matters: the container needs the repository and the subscription needs the
  // container. The clock comes first, so it is in place before them and outlasts them.
  pellora::testing::VirtualClock clock;
  std::shared_ptr<ScriptedAuthRepository> repository;
  providers::ProviderContainer container;
  providers::ProviderSubscription subscription;
  std::vector<AuthState> published;
};

TEST_F(AuthNotifierTest, AttemptPublishesLoadingThenTheCodeThenTheOutcome) {
  // The attempt runs up to its first wait inside spawn, so the code request is already recorded on
  // the next line without turning a main loop.
  async::spawn(notifier()->startLogin());
  ASSERT_EQ(repository->codeRequests.size(), 1u);
  repository->codeRequests[0].complete(Result<DeviceAuthorization>::success(authorization("A")));
  // Asserted, not expected, because polls[0] is indexed below. Completing the code request has
  // already carried the controller on to the poll.
  ASSERT_EQ(repository->polls.size(), 1u);
  const auto approved = tokens();
  repository->polls[0].complete(Result<AuthTokensPtr>::success(approved));

  EXPECT_EQ(published,
            (std::vector<AuthState>{AuthLoading{}, AuthAwaitingActivation{authorization("A")},
                                    AuthAuthenticated{approved}}));
}

TEST_F(AuthNotifierTest, EveryFailureOfTheCurrentAttemptIsPublishedAndStays) {
  const auto denied = AccessDeniedFailure::instance();
  async::spawn(notifier()->startLogin());
  repository->codeRequests[0].complete(Result<DeviceAuthorization>::success(authorization("A")));
  repository->polls[0].complete(Result<AuthTokensPtr>::failure(denied));
  EXPECT_EQ(state(), AuthState(AuthError{denied}));

  // The second attempt starts from AuthError, which shows that a failure does not block a new try.
  const auto network = NetworkFailure::make();
  async::spawn(notifier()->startLogin());
  repository->codeRequests[1].complete(Result<DeviceAuthorization>::failure(network));
  EXPECT_EQ(state(), AuthState(AuthError{network}));
  // The one poll belongs to the first attempt; the second failed before it had a code.
  EXPECT_EQ(repository->polls.size(), 1u);
}

TEST_F(AuthNotifierTest, OnlyTheLatestOfTwoQuickAttemptsPublishes) {
  async::spawn(notifier()->startLogin());
  async::spawn(notifier()->startLogin());
  // Index 1 is the second attempt's request, answered before the first one's to reverse the order
  // of arrival.
  repository->codeRequests[1].complete(Result<DeviceAuthorization>::success(authorization("B")));
  // The first attempt's code arrives late: dropped, and no poll starts for it.
  repository->codeRequests[0].complete(Result<DeviceAuthorization>::success(authorization("A")));

  EXPECT_EQ(repository->polls.size(), 1u);
  EXPECT_EQ(state(), AuthState(AuthAwaitingActivation{authorization("B")}));
  // Two attempts but a single AuthLoading: the second begins while the state is already
  // AuthLoading, so the listener hears nothing new.
  EXPECT_EQ(published,
            (std::vector<AuthState>{AuthLoading{}, AuthAwaitingActivation{authorization("B")}}));
}

TEST_F(AuthNotifierTest, NewAttemptWhileACodeIsShownCancelsThePollWhichThenStaysSilent) {
  async::spawn(notifier()->startLogin());
  repository->codeRequests[0].complete(Result<DeviceAuthorization>::success(authorization("A")));
  async::spawn(notifier()->startLogin());
  // Cancelled as soon as the new attempt starts, while the old poll is still unanswered.
  EXPECT_TRUE(repository->pollTokens[0].isCancelled());
  EXPECT_EQ(state(), AuthState(AuthLoading{}));

  // The repository reports a cancelled poll as an expired code; nobody sees it.
  repository->polls[0].complete(
      Result<AuthTokensPtr>::failure(DeviceCodeExpiredFailure::instance()));
  EXPECT_EQ(state(), AuthState(AuthLoading{}));
  repository->codeRequests[1].complete(Result<DeviceAuthorization>::success(authorization("B")));
  EXPECT_EQ(state(), AuthState(AuthAwaitingActivation{authorization("B")}));
  // Each attempt has its own token; with a shared one, the earlier cancellation would stop this
  // poll as well.
  EXPECT_FALSE(repository->pollTokens[1].isCancelled());
}

TEST_F(AuthNotifierTest, LogoutSilencesTheAttemptInEveryPhase) {
  // During the code request: the request runs to its end and its result is dropped.
  async::spawn(notifier()->startLogin());
  // Now two steps are pending, the code request and the deletion. The request is answered first to
  // show that logout has already disowned the attempt.
  async::spawn(notifier()->logout());
  repository->codeRequests[0].complete(Result<DeviceAuthorization>::success(authorization("A")));
  EXPECT_TRUE(repository->polls.empty());
  EXPECT_EQ(state(), AuthState(AuthLoading{}));  // unchanged until the deletion ends
  repository->deletion.complete(Result<Unit>::success(Unit{}));
  EXPECT_EQ(state(), AuthState(AuthUnauthenticated{}));

  // During polling: the poll is cancelled and its failure never becomes AuthError.
  repository->deletion = {};
  // The first deletion has been answered, so the second logout waits on the fresh completer
  // assigned above.
  async::spawn(notifier()->startLogin());
  repository->codeRequests[1].complete(Result<DeviceAuthorization>::success(authorization("B")));
  async::spawn(notifier()->logout());
  // The indexes differ on purpose: this is the second code request but the first poll, since the
  // attempt in the first phase never got that far.
  EXPECT_TRUE(repository->pollTokens[0].isCancelled());
  repository->polls[0].complete(
      Result<AuthTokensPtr>::failure(DeviceCodeExpiredFailure::instance()));
  repository->deletion.complete(Result<Unit>::success(Unit{}));
  EXPECT_EQ(state(), AuthState(AuthUnauthenticated{}));
  // The final state alone would not reveal an AuthError that was published and then replaced, so
  // the whole history is searched.
  for (const auto& s : published) EXPECT_FALSE(s.is<AuthError>()) << s;
}

TEST_F(AuthNotifierTest, FailedSignOutStillEndsUnauthenticated) {
  async::spawn(notifier()->logout());
  // The device counts as signed out even if its stored tokens could not be deleted, and the single
  // call shows that the deletion is not retried.
  repository->deletion.complete(Result<Unit>::failure(StorageFailure::make()));
  EXPECT_EQ(state(), AuthState(AuthUnauthenticated{}));
  EXPECT_EQ(repository->logoutCalls, 1);
}

TEST_F(AuthNotifierTest, RestoreEndsAuthenticatedOrUnauthenticatedNeverInError) {
  struct Case {
    const char* name;
    Result<std::optional<AuthTokensPtr>> outcome;
    bool signedIn;
  };
  // Shared by the first case and the expected state, which must hold the very same object to
  // compare equal.
  const auto stored = tokens();
  const Case cases[] = {
      {"stored set", Result<std::optional<AuthTokensPtr>>::success(stored), true},
      {"nothing stored", Result<std::optional<AuthTokensPtr>>::success(std::nullopt), false},
      {"store unreadable", Result<std::optional<AuthTokensPtr>>::failure(StorageFailure::make()),
       false},
      {"renewal failed",
       Result<std::optional<AuthTokensPtr>>::failure(TokenRefreshFailure::instance()), false},
  };
  // All cases run on one controller, so each restore after the first starts from the state the
  // previous case left: the second begins as AuthAuthenticated and must still end unauthenticated.
  for (const auto& c : cases) {
    repository->restore = {};
    // The task is kept and started by hand instead of spawned, so that its completion can be
    // checked below.
    auto task = notifier()->initialize();
    task.start();
    EXPECT_EQ(state(), AuthState(AuthLoading{})) << c.name;
    repository->restore.complete(c.outcome);
    ASSERT_TRUE(task.done()) << c.name;
    EXPECT_EQ(state(),
              c.signedIn ? AuthState(AuthAuthenticated{stored}) : AuthState(AuthUnauthenticated{}))
        << c.name;
  }
}

}  // namespace

TEST_F(AuthNotifierTest, AnEndedSessionSignsOutOnlyASignedInDevice) {
  // While a sign-in is under way (the code on screen), nothing changes.
  async::spawn(notifier()->startLogin());
  repository->codeRequests[0].complete(Result<DeviceAuthorization>::success(authorization("A")));
  // Raised through the base class, as the repository would report a session that ended by itself.
  repository->endSession();
  EXPECT_EQ(state(), AuthState(AuthAwaitingActivation{authorization("A")}));

  const auto approved = tokens();
  // The same poll is still able to finish the sign-in, so the signal above did not quietly drop
  // the attempt.
  repository->polls[0].complete(Result<AuthTokensPtr>::success(approved));
  ASSERT_EQ(state(), AuthState(AuthAuthenticated{approved}));
  repository->endSession();
  EXPECT_EQ(state(), AuthState(AuthUnauthenticated{}));
  // The repository has forgotten the session itself: no sign-out on top.
  EXPECT_EQ(repository->logoutCalls, 0);
}
