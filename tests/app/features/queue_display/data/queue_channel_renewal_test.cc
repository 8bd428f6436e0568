/*
 * Pins down when the queue channel renews its access token and what a renewal does to the
 * connection. The tests seed an expiry, wait for the subscription in real time, then move the
 * virtual clock to the moment a renewal is due and answer it by hand. A granted renewal moves the
 * session to a new connection, while a refused or impossible one leaves the connection alone and
 * is tried again. Other cases leave, come back or make the store fail in the middle of these
 * steps.
 */
#include "queue_channel_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace pellora;
using namespace pellora::testing;
using Operation = secret_store::InMemorySecretStore::Operation;

namespace {

// Adds two checks that return an AssertionResult, so a test can choose whether a failure ends it
// or is just noted.
class QueueRenewalTest : public QueueChannelTest {
 protected:
  // The next renewal comes exactly `delay` from now: not a millisecond earlier.
  ::testing::AssertionResult renewsAfter(async::Duration delay) {
    const std::size_t before = renewals();
    // For 8 min the clock first moves 7 min 59.999 s, where nothing may happen, and then the last
    // millisecond. A delay of zero has no earlier moment to check.
    if (delay > async::Duration::zero()) {
      advance(delay - 1ms);
      if (renewals() != before) {
        return ::testing::AssertionFailure() << "renewed before " << delay.count() << " us";
      }
      advance(1ms);
    } else {
      // Moving by nothing still runs what is already due and lets the store's replies through.
      advance(0ms);
    }
    if (renewals() != before + 1) {
      return ::testing::AssertionFailure()
             << renewals() - before << " renewals at " << delay.count() << " us, not one";
    }
    return ::testing::AssertionSuccess();
  }

  // Starts watching with a fresh connection and waits until it has subscribed.
  ::testing::AssertionResult watchAndSubscribe() {
    // Connections are numbered from zero in order of arrival, so the count before watching is the
    // index of the next one.
    const std::size_t next = server.connectionCount();
    watch();
    if (!waitForSubscription(next)) return ::testing::AssertionFailure() << "no subscription";
    return ::testing::AssertionSuccess();
  }
};

}  // namespace

TEST_F(QueueRenewalTest, RenewalIsDueTwoMinutesBeforeTheStoredExpiry) {
  struct Case {
    const char* name;
    std::optional<async::Duration> expiresIn;
    async::Duration delay;
  };
  // The lead is two minutes: 10 min minus 2 min gives 8 min. With 90 s left the due time has
  // already passed, so the delay is zero, as it is for an expired token. Without an expiry a fixed
  // 60 s applies.
  const Case cases[] = {
      {"ten minutes ahead", 10min, 8min},
      {"90 s ahead", 90s, 0s},
      {"already past", -5min, 0s},
      {"no expiry stored", std::nullopt, 60s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seedSession(c.expiresIn);
    // A new channel for each case, so no schedule from the case before carries over.
    channel = makeChannel();
    ASSERT_TRUE(watchAndSubscribe());
    EXPECT_TRUE(renewsAfter(c.delay));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both tokens on failure.
    EXPECT_TRUE(auth->refreshTokens.back() == kRefreshToken) << "not the stored refresh token";
    // A refusal leaves the store as it is and ends the pending renewal before the next case
    // begins.
    auth->refuse();
    leave();
  }
}

TEST_F(QueueRenewalTest, SuccessfulRenewalReopensTheSessionWithTheNewToken) {
  ASSERT_TRUE(watchAndSubscribe());
  ASSERT_TRUE(renewsAfter(8min));
  auth->succeed(kRenewedAccessToken, kRenewedRefreshToken, clock.now() + 10min);

  ASSERT_TRUE(waitForSubscription(1));
  // The new connection is awaited first and the end of the old one after it; both must happen for
  // the session to have moved.
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(0); }));
  EXPECT_EQ(server.rawFrames(0).back(), kDisconnectFrame);
  EXPECT_EQ(masked(server.rawFrames(1)),
            (std::vector<std::string>{connectFrame("<new token>"), kSubscribeFrame}));
  server.publish(kDestination, R"({"ready":[1]})");
  // The old connection is closed by now, so the message can arrive through the new one alone.
  ASSERT_TRUE(waitFor([&] { return broadcasts.size() == 1; }));

  // The next one follows the new expiry, with the new refresh token.
  EXPECT_TRUE(renewsAfter(8min));
  EXPECT_TRUE(auth->refreshTokens.back() == kRenewedRefreshToken) << "not the new refresh token";
  // The second renewal has been asked for but not answered, so it has opened no third connection
  // yet.
  EXPECT_EQ(server.connectionCount(), 2u);
}

TEST_F(QueueRenewalTest, ShortLivedRenewedTokenIsRenewedAtHalfItsLifetimeNotAtOnce) {
  // The first scheduling keeps the plain rule: 90 s ahead renews at once.
  seedSession(90s);
  ASSERT_TRUE(watchAndSubscribe());
  ASSERT_TRUE(renewsAfter(0s));

  struct Case {
    const char* name;
    async::Duration lifetime;
    async::Duration delay;
  };
  // After a renewal, the two-minute lead applies if it leaves at least 30 s: 150 s gives 30 s and
  // ten minutes give 8 min. Below that, half the lifetime is used: 140 s would leave 20 s, so the
  // delay is 70 s, and 120 s would leave none, so it is 60 s.
  const Case cases[] = {
      {"120 s", 120s, 60s},
      {"100 s", 100s, 50s},
      {"140 s: 20 s before the lead", 140s, 70s},
      {"150 s: exactly 30 s before the lead", 150s, 30s},
      {"ten minutes", 10min, 8min},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t next = server.connectionCount();
    // Answers the renewal that the previous round, or the setup above, left pending. The cases
    // therefore form a chain, and the last renewal is refused after the loop.
    auth->succeed(kRenewedAccessToken, kRenewedRefreshToken, clock.now() + c.lifetime);
    ASSERT_TRUE(waitForSubscription(next));
    EXPECT_TRUE(renewsAfter(c.delay));
  }
  auth->refuse();
}

TEST_F(QueueRenewalTest, RefusedRenewalIsRetriedEveryThirtySecondsOnTheSameConnection) {
  seedSession(-1min);
  ASSERT_TRUE(watchAndSubscribe());
  ASSERT_TRUE(renewsAfter(0s));
  // Each refusal is followed by a new request after 30 s, so one renewal is still waiting when the
  // loop ends, and the success below answers it.
  for (int refusal = 0; refusal < 3; ++refusal) {
    SCOPED_TRACE(refusal);
    auth->refuse();
    EXPECT_TRUE(renewsAfter(30s));
  }
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_TRUE(server.isOpen(0));
  EXPECT_EQ(masked(server.rawFrames(0)),
            (std::vector<std::string>{connectFrame(), kSubscribeFrame}));

  auth->succeed(kRenewedAccessToken, kRenewedRefreshToken, clock.now() + 10min);
  ASSERT_TRUE(waitForSubscription(1));
  EXPECT_EQ(masked(server.rawFrames(1)).at(0), connectFrame("<new token>"));
}

// A locked keyring reads as no entry: the renewal waits for it every 30 s, and the connection
// stays meanwhile.
TEST_F(QueueRenewalTest, WithoutARefreshTokenTheRenewalIsTriedAgainEveryThirtySeconds) {
  seedSession(-1min);
  forget("auth_refresh_token");
  ASSERT_TRUE(watchAndSubscribe());
  // The first attempt is due at once and the next two at 30 s and 60 s. Each finds no refresh
  // token, so the repository is never asked.
  advance(0s);
  advance(30s);
  advance(30s);
  EXPECT_EQ(renewals(), 0u);
  EXPECT_TRUE(server.isOpen(0));
  // With the token back, the attempt at 90 s goes through; the retry rhythm is unchanged.
  seedSession(-1min);
  EXPECT_TRUE(renewsAfter(30s));
  EXPECT_TRUE(auth->refreshTokens.back() == kRefreshToken);
}

TEST_F(QueueRenewalTest, LeavingStopsTheRenewalInEveryPhase) {
  struct Case {
    const char* name;
    // The answer to the renewal under way, given before leaving or after.
    std::function<void(ScriptedAuthRepository&, async::DateTime now)> answer;
    bool answeredBeforeLeaving;
  };
  const Case cases[] = {
      {"granted after leaving",
       [](ScriptedAuthRepository& a, async::DateTime now) {
         a.succeed(kRenewedAccessToken, kRenewedRefreshToken, now + 10min);
       },
       false},
      {"refused after leaving", [](ScriptedAuthRepository& a, async::DateTime) { a.refuse(); },
       false},
      {"retry waiting when leaving", [](ScriptedAuthRepository& a, async::DateTime) { a.refuse(); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded again for each case because a granted renewal has put a new token set with a later
    // expiry into the store.
    seedSession(-1min);
    channel = makeChannel();
    const std::size_t connection = server.connectionCount();
    const std::size_t before = renewals();
    ASSERT_TRUE(watchAndSubscribe());
    ASSERT_TRUE(renewsAfter(0s));
    if (c.answeredBeforeLeaving) c.answer(*auth, clock.now());
    leave();
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(connection); }));
    if (!c.answeredBeforeLeaving) c.answer(*auth, clock.now());

    // The connection opened in this case is allowed; one more would mean that the late answer
    // reopened the session. Its absence can be seen only by waiting a while in real time.
    EXPECT_FALSE(runUntil([&] { return server.connectionCount() > connection + 1; }, 300ms));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Far longer than the 30 s retry, so a forgotten timer would show up as another renewal.
    advance(30min);
    EXPECT_EQ(renewals(), before + 1);
  }
}

TEST_F(QueueRenewalTest, LeavingWhileTheStoreIsReadStopsTheStepThatWaits) {
  struct Case {
    const char* key;
    // What the channel gets to before that read: a connection, and the renewal timer firing.
    bool connects;
    bool renewalDue;
  };
  // The rows follow the order of the channel's reads: the access token before connecting, the
  // expiry once connected, the refresh token when the renewal is due.
  const Case cases[] = {
      {"auth_access_token", false, false},
      {"auth_expiry", true, false},
      {"auth_refresh_token", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    seedSession(-1min);
    channel = makeChannel();
    gate->hold(c.key);
    const std::size_t next = server.connectionCount();
    watch();
    // Lets the channel run as far as its first read, which is held in the first case.
    pumpMainContext();
    if (c.connects) {
      ASSERT_TRUE(waitForSubscription(next));
    }
    if (c.renewalDue) advance(0ms);
    // Proves that the channel really is stopped at the chosen read, without which leaving would
    // test nothing.
    ASSERT_EQ(gate->heldReads(), 1u);
    leave();
    // The read now returns a real value after the listener has gone, so a step that failed to
    // notice would connect, set a timer or renew.
    gate->release();

    EXPECT_FALSE(runUntil([&] { return server.connectionCount() > next + 1; }, 300ms));
    EXPECT_EQ(server.connectionCount(), next + (c.connects ? 1 : 0));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    advance(30min);
    EXPECT_EQ(renewals(), 0u);
  }
}

TEST_F(QueueRenewalTest, ComingBackDuringARenewalStartsNoSecondOneAndUsesItsTokens) {
  seedSession(-1min);
  ASSERT_TRUE(watchAndSubscribe());
  ASSERT_TRUE(renewsAfter(0s));
  leave();
  ASSERT_TRUE(watchAndSubscribe());
  // Due at once again, but the refresh token is already in use: it may be rotated.
  advance(0ms);
  // The renewal begun before leaving is still the only one.
  EXPECT_EQ(renewals(), 1u);

  auth->succeed(kRenewedAccessToken, kRenewedRefreshToken, clock.now() + 10min);
  // Connection 0 was left and connection 1 came with the return. The answer to the first session's
  // renewal now moves the second session on to connection 2.
  ASSERT_TRUE(waitForSubscription(2));
  EXPECT_EQ(masked(server.rawFrames(2)).at(0), connectFrame("<new token>"));
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(1); }));
  EXPECT_EQ(server.rawFrames(1).back(), kDisconnectFrame);
  EXPECT_TRUE(renewsAfter(8min));
  EXPECT_TRUE(auth->refreshTokens.back() == kRenewedRefreshToken) << "not the new refresh token";
}

TEST_F(QueueRenewalTest, UnreadableTokenStoreIsSilentAndRenewalCarriesOn) {
  ::testing::internal::CaptureStderr();
  // No access token to read: nothing to connect with.
  store->failOn(Operation::read, "auth_access_token");
  watch();
  // Results are kept in variables until the capture ends, since a failing ASSERT would return with
  // standard error still captured.
  const bool connected = runUntil([&] { return server.connectionCount() > 0; }, 300ms);
  leave();
  store->clearFailures();

  // No expiry to read: the fallback delay.
  store->failOn(Operation::read, "auth_expiry");
  const bool subscribed = watchAndSubscribe();
  store->clearFailures();
  const auto fallback = renewsAfter(60s);

  // No refresh token to read: tried again like a refused renewal.
  store->seed("auth_expiry", (clock.now() - 1min).toIso8601());
  store->failOn(Operation::read, "auth_refresh_token");
  // Refusing the fallback renewal schedules the next attempt in 30 s, and that one meets the
  // unreadable refresh token.
  auth->refuse();
  advance(30s);
  // Leaves out the one renewal made after the fallback delay, so zero means that none was asked
  // for while the read failed.
  const std::size_t renewedWhileUnreadable = renewals() - 1;
  store->clearFailures();
  const auto retried = renewsAfter(30s);
  auth->refuse();
  leave();

  const std::string output = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(connected);
  EXPECT_TRUE(subscribed);
  EXPECT_TRUE(fallback);
  EXPECT_EQ(renewedWhileUnreadable, 0u);
  EXPECT_TRUE(retried);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(console.empty());
}
