/*
 * Runs the auth repository over a scripted identity provider and an in-memory secret store, and
 * checks what it returns, what it leaves stored and how many requests it sends. Polls, restores,
 * renewals and sign-outs are tasks: a test starts one, then pumps the main context until it ends.
 * The poll's waits follow the virtual clock, so a poll has to be started before the time is
 * advanced, and replies have to be scripted before the request that uses them. The last test goes
 * through sign-in, restore and sign-out on the desktop keyring instead.
 */
#include "features/auth/data/auth_repository_impl.h"

#include "core/storage/secure_storage_service.h"
#include "data_source_fixture.h"
#include "features/auth/domain/auth_failure.h"
#include "platform/secret_store/keyring_test_env.h"
#include "run_task.h"
#include "secret_store/in_memory_secret_store.h"
#include "secret_store/libsecret_secret_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace pellora;
using pellora::secret_store::InMemorySecretStore;
using pellora::testing::Reply;
using pellora::testing::runTask;
using pellora::testing::runUntil;
using Operation = InMemorySecretStore::Operation;

namespace {

// The values end in 2 and those of seedSession in 1, so a check can tell a new set from the stored
// one. There is no ID token in this reply.
const char* const kTokenReply =
    R"({"access_token":"secret-access-2","refresh_token":"secret-refresh-2","expires_in":300})";

// The repository over an in-process identity provider and an in-memory secret store.
struct RepositoryFixture : pellora::testing::DataSourceFixture {
  // Shared with the repository's storage service, so a test can seed entries, make operations fail
  // and look at the result. It is declared before the repository because that initializer uses it.
  std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
  // The aliasing constructor with an empty owner makes a shared_ptr that points at source without
  // owning it. This holds because source sits in the base class, which is destroyed after the
  // members declared here.
  std::shared_ptr<AuthRepositoryImpl> repository = std::make_shared<AuthRepositoryImpl>(
      std::shared_ptr<AuthRemoteDataSource>(std::shared_ptr<void>(), &source),
      std::make_shared<SecureStorageService>(store));

  // Valid for ten virtual minutes with a one-second interval, so a single advance of one second
  // makes the first request due.
  DeviceAuthorization authorization() const {
    return DeviceAuthorization("secret-device-code", "WDJB-MJHT", "https://id.example/device", {},
                               clock.now() + 10min, 1);
  }
  // Runs a poll whose first request goes out after the one-second interval.
  Result<AuthTokensPtr> poll(async::CancellationToken token = {}) {
    auto task = repository->pollForToken(authorization(), token);
    // Starting comes first so that the poll's wait counts from the present time. If the clock
    // moved before the start, nothing would later bring that wait to its end.
    task.start();
    clock.advance(1s);
    // Nothing moves the clock again here, so this helper suits polls that end with their first
    // reply or before it. It throws because the ASSERT macros work only in functions that return
    // void.
    if (!runUntil([&] { return task.done(); })) throw std::runtime_error("poll did not end");
    return task.result();
  }
  // Leaves the ID token out, so a seeded store holds three entries.
  void seedSession(const std::string& expiry) {
    store->seed("auth_access_token", "secret-access-1");
    store->seed("auth_refresh_token", "secret-refresh-1");
    store->seed("auth_expiry", expiry);
  }
  // Counts what the server recorded on any path, so zero means that no endpoint was contacted.
  std::size_t tokenRequests() const { return server.requests().size(); }
};

// Gives null for a success, so callers check the pointer before they read the kind.
template <class T>
std::shared_ptr<const AuthFailure> failureOf(const Result<T>& result) {
  return result.fold([](const auto& failure) { return failure; },
                     [](const auto&) { return std::shared_ptr<const AuthFailure>(); });
}

template <class T>
T successOf(const Result<T>& result) {
  // The failure handler only throws, so without its stated return type it would be deduced as void
  // and would not match the T of the success handler.
  return result.fold(
      [](const auto& failure) -> T {
        throw std::runtime_error("unexpected " + failure->toString());
      },
      [](const T& value) { return value; });
}

}  // namespace

TEST(AuthRepositoryTest, ApprovedPollStoresTheWholeSetBeforeGivingItAndDropsAnOldIdToken) {
  RepositoryFixture f;
  // The reply below brings no ID token. If this entry stayed, a later restore would join an
  // earlier user's ID token to the new tokens.
  f.store->seed("auth_id_token", "secret-id-of-an-earlier-session");
  // The first reply sends the poll back into its wait, the second ends it. That is why the clock
  // is advanced twice, by one interval each time.
  f.server.script(f.tokenPath, {Reply::json(400, R"({"error":"authorization_pending"})"),
                                Reply::json(200, kTokenReply)});
  auto task = f.repository->pollForToken(f.authorization(), {});
  task.start();
  f.clock.advance(1s);
  ASSERT_TRUE(runUntil([&] { return f.tokenRequests() == 1; }));
  f.clock.advance(1s);
  ASSERT_TRUE(runUntil([&] { return task.done(); }));
  const auto tokens = successOf(task.result());

  const auto& entries = f.store->entries();
  EXPECT_TRUE(entries.at("auth_access_token") == "secret-access-2");
  EXPECT_TRUE(entries.at("auth_refresh_token") == "secret-refresh-2");
  // The stored text has to be the expiry of the very set the caller received, so that a restore
  // judges expiry by the same instant.
  EXPECT_EQ(entries.at("auth_expiry"), tokens->expiresAt().toIso8601());
  EXPECT_EQ(entries.count("auth_id_token"), 0u);
}

// Error statuses without a code of their own meaning become network, whether the body is JSON or
// an HTML page. A 200 reply that lacks the refresh token becomes unknown, since the provider
// answered but the answer cannot be used.
TEST(AuthRepositoryTest, PollErrorsBecomeTheirFailureKinds) {
  struct Case {
    const char* name;
    Reply reply;
    AuthFailure::Kind expected;
  } cases[] = {
      {"expired code", Reply::json(400, R"({"error":"expired_token"})"),
       AuthFailure::Kind::deviceCodeExpired},
      {"denied", Reply::json(400, R"({"error":"access_denied"})"), AuthFailure::Kind::accessDenied},
      {"other error code", Reply::json(400, R"({"error":"invalid_client"})"),
       AuthFailure::Kind::network},
      {"error page", Reply::text(502, "text/html", "<h1>Bad gateway</h1>"),
       AuthFailure::Kind::network},
      {"malformed tokens", Reply::json(200, R"({"access_token":"a","expires_in":300})"),
       AuthFailure::Kind::unknown},
  };
  for (const auto& c : cases) {
    // A new fixture for each case starts with an empty store, so the last check proves that this
    // failing poll wrote nothing.
    RepositoryFixture f;
    f.server.script(f.tokenPath, {c.reply});
    const auto failure = failureOf(f.poll());
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->kind(), c.expected) << c.name;
    EXPECT_TRUE(f.store->entries().empty()) << c.name;
  }
}

TEST(AuthRepositoryTest, CancelledPollAndFailedStoringAreReportedAsTheirKinds) {
  {
    RepositoryFixture f;
    async::CancellationToken token;
    token.cancel();
    // A cancelled poll is reported with the same shared value as an expired code, so comparing
    // pointers is enough. With the token cancelled before the start, no request goes out.
    EXPECT_EQ(failureOf(f.poll(token)), DeviceCodeExpiredFailure::instance());
    EXPECT_EQ(f.tokenRequests(), 0u);
  }
  {
    // The user approved, but the tokens could not be kept: not given to the caller.
    RepositoryFixture f;
    f.server.script(f.tokenPath, {Reply::json(200, kTokenReply)});
    // One failing write out of the set is enough to fail the whole poll. The kind is unknown, not
    // storage as it is for a failed restore or sign-out.
    f.store->failOn(Operation::write, "auth_expiry");
    const auto failure = failureOf(f.poll());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthFailure::Kind::unknown);
  }
}

TEST(AuthRepositoryTest, DeviceAuthorizationErrorsAreNetworkOrUnknown) {
  RepositoryFixture f;
  // The replies are used in order: the 503 gives a network failure, and the 200 that holds nothing
  // but a user code gives an unknown one.
  f.server.script(f.devicePath, {Reply::json(503, R"({"error":"temporarily_unavailable"})"),
                                 Reply::json(200, R"({"user_code":"X"})")});
  auto first = failureOf(runTask(f.repository->requestDeviceAuthorization()));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind(), AuthFailure::Kind::network);
  auto second = failureOf(runTask(f.repository->requestDeviceAuthorization()));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind(), AuthFailure::Kind::unknown);
  // Network failures are made afresh each time, so a later call does not hand out the first object
  // again.
  EXPECT_NE(first, failureOf(runTask(f.repository->requestDeviceAuthorization())));
}

TEST(AuthRepositoryTest, RestoreReadsOnlyACompleteParsableSet) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> entries;
    bool restored;
  } cases[] = {
      {"no ID token",
       {{"auth_access_token", "a"},
        {"auth_refresh_token", "r"},
        {"auth_expiry", "2026-03-14T13:00:00.000"}},
       true},
      {"no refresh token",
       {{"auth_access_token", "a"}, {"auth_expiry", "2026-03-14T13:00:00.000"}},
       false},
      {"expiry not a date",
       {{"auth_access_token", "a"}, {"auth_refresh_token", "r"}, {"auth_expiry", "soon"}},
       false},
      {"empty store", {}, false},
  };
  for (const auto& c : cases) {
    RepositoryFixture f;
    for (const auto& [key, value] : c.entries) f.store->seed(key, value);
    // An incomplete or unparsable set is a success that holds no tokens, not a failure. So
    // successOf must not throw in any case here, and only has_value tells the cases apart.
    const auto tokens = successOf(runTask(f.repository->getStoredTokens()));
    EXPECT_EQ(tokens.has_value(), c.restored) << c.name;
    if (tokens) {
      EXPECT_FALSE((*tokens)->idToken()) << c.name;
    }
    // For the complete set this also shows that its expiry still lies ahead of the virtual clock,
    // as an expired set would be renewed with a request.
    EXPECT_EQ(f.tokenRequests(), 0u) << c.name;
  }

  RepositoryFixture unreadable;
  // A read that fails is kept apart from an entry that is absent: the caller gets a storage
  // failure and does not take the user for signed out.
  unreadable.store->failOn(Operation::read, "auth_refresh_token");
  const auto failure = failureOf(runTask(unreadable.repository->getStoredTokens()));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), AuthFailure::Kind::storage);
}

// Asked for together, before the first answer, the keyring answers the four reads with one
// search; the ID token is read whatever the others hold.
TEST(AuthRepositoryTest, RestoreAsksForAllFourEntriesAtOnce) {
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored session" : "empty store");
    RepositoryFixture f;
    if (stored) f.seedSession("2026-03-14T13:00:00.000");
    auto restore = f.repository->getStoredTokens();
    restore.start();
    std::vector<std::string> read;
    // The main context has not been pumped since start, so every call listed here was made before
    // any read was answered.
    for (const auto& call : f.store->calls()) read.push_back(call.key);
    // Sorted because the order of the reads does not matter, only that all four are there.
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"auth_access_token", "auth_expiry", "auth_id_token",
                                              "auth_refresh_token"}))
        << "before any answer";
    ASSERT_TRUE(runUntil([&] { return restore.done(); }));
    EXPECT_EQ(successOf(restore.result()).has_value(), stored);
    // Still four after the end: the restore neither repeats a read nor stops early when the store
    // is empty.
    EXPECT_EQ(f.store->callCount(Operation::read), 4u);
  }
}

TEST(AuthRepositoryTest, RestoreRenewsOnlyAnExpiredSet) {
  {
    RepositoryFixture f;
    // One second before expiry the set is given as it is, so a restore keeps no margin for early
    // renewal.
    f.seedSession((f.clock.now() + 1s).toIso8601());
    const auto tokens = successOf(runTask(f.repository->getStoredTokens()));
    ASSERT_TRUE(tokens);
    EXPECT_TRUE((*tokens)->accessToken() == "secret-access-1");
    EXPECT_EQ(f.tokenRequests(), 0u);
  }
  {
    RepositoryFixture f;
    // One second past expiry, the restore sends one token request and gives the renewed set. The
    // new refresh token also replaces the stored one, so the next renewal uses it.
    f.seedSession((f.clock.now() - 1s).toIso8601());
    f.server.script(f.tokenPath, {Reply::json(200, kTokenReply)});
    const auto tokens = successOf(runTask(f.repository->getStoredTokens()));
    ASSERT_TRUE(tokens);
    EXPECT_TRUE((*tokens)->accessToken() == "secret-access-2");
    EXPECT_EQ(f.tokenRequests(), 1u);
    EXPECT_TRUE(f.store->entries().at("auth_refresh_token") == "secret-refresh-2");
  }
}

// Only "invalid_grant" says that the refresh token is dead: the session ends as a sign-out
// does. Every other failure may pass, so the stored session stays; at start the expired set is
// given, for the queue channel to renew once it can.
TEST(AuthRepositoryTest, OnlyARefusedRefreshTokenEndsTheSession) {
  // Status and body decide together: "invalid_grant" ends the session with 400 or 401, but the
  // same body with 500 does not. A 200 page that is not JSON counts as a passing failure too.
  const struct {
    const char* name;
    Reply reply;
    bool ends;
  } cases[] = {
      {"invalid_grant", Reply::json(400, R"({"error":"invalid_grant"})"), true},
      {"invalid_grant with 401", Reply::json(401, R"({"error":"invalid_grant"})"), true},
      {"another error code", Reply::json(400, R"({"error":"invalid_client"})"), false},
      {"invalid_grant from a failing server", Reply::json(500, R"({"error":"invalid_grant"})"),
       false},
      {"error page", Reply::text(503, "text/html", "<h1>Service unavailable</h1>"), false},
      {"a reply that is not JSON", Reply::text(200, "text/html", "<h1>Welcome</h1>"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each reply is tried on both ways into a renewal: asked for directly, and as part of
    // restoring an expired set.
    for (const bool atStart : {false, true}) {
      SCOPED_TRACE(atStart ? "restore at start" : "renewal");
      RepositoryFixture f;
      int ended = 0;
      const auto subscription = f.repository->sessionEnded().listen([&](Unit) { ++ended; });
      f.seedSession((f.clock.now() - 1s).toIso8601());
      f.server.script(f.tokenPath, {c.reply});
      // Copied before the call, so that a passing failure can be shown to leave each entry as it
      // was.
      const auto before = f.store->entries();
      if (atStart) {
        const auto restored = runTask(f.repository->getStoredTokens());
        if (c.ends) {
          // A refused token at start is a failure, unlike an empty store, which restores as a
          // success without tokens.
          EXPECT_EQ(failureOf(restored), TokenRefreshFailure::instance());
        } else {
          const auto tokens = successOf(restored);
          ASSERT_TRUE(tokens);
          EXPECT_TRUE((*tokens)->accessToken() == "secret-access-1");
          EXPECT_TRUE((*tokens)->isExpired());
        }
      } else {
        // A direct renewal fails with the same value whether or not the session ended, so the
        // caller cannot tell from the result. Only the sessionEnded event and the emptied store
        // show the difference.
        EXPECT_EQ(failureOf(runTask(f.repository->refreshToken("secret-refresh-1"))),
                  TokenRefreshFailure::instance());
      }
      EXPECT_EQ(f.tokenRequests(), 1u);
      EXPECT_EQ(ended, c.ends ? 1 : 0);
      if (c.ends) {
        EXPECT_TRUE(f.store->entries().empty());
        // Ended like a sign-out: no renewal goes out until the next sign-in.
        EXPECT_FALSE(runTask(f.repository->refreshToken("secret-refresh-1")).isSuccess());
        EXPECT_EQ(f.tokenRequests(), 1u);
      } else {
        EXPECT_TRUE(f.store->entries() == before);
      }
    }
  }
}

TEST(AuthRepositoryTest, RenewalThatOutlivesItsSessionStoresNothing) {
  // Signing out while a renewal is in flight: the renewed tokens must not come back.
  RepositoryFixture f;
  // The set has a minute left, so the renewal below happens only because it is asked for.
  f.seedSession((f.clock.now() + 1min).toIso8601());
  f.server.script(f.tokenPath, {Reply::json(200, kTokenReply)});
  auto renewal = f.repository->refreshToken("secret-refresh-1");
  // Started but not awaited, so the sign-out runs while the renewal is still open and the renewal
  // has to notice afterwards that its session is gone.
  renewal.start();
  const auto signedOut = runTask(f.repository->logout());
  EXPECT_TRUE(signedOut.isSuccess());
  ASSERT_TRUE(runUntil([&] { return renewal.done(); }));
  EXPECT_EQ(failureOf(renewal.result()), TokenRefreshFailure::instance());
  EXPECT_TRUE(f.store->entries().empty());

  // Nor a renewal asked for after the sign-out with a refresh token read before it; it is not
  // even sent. The next sign-in renews again.
  f.server.script(f.tokenPath, {Reply::json(200, kTokenReply), Reply::json(200, kTokenReply)});
  const auto requestsBefore = f.tokenRequests();
  EXPECT_EQ(failureOf(runTask(f.repository->refreshToken("secret-refresh-1"))),
            TokenRefreshFailure::instance());
  EXPECT_TRUE(f.store->entries().empty());
  EXPECT_EQ(f.tokenRequests(), requestsBefore);

  // A successful poll lifts the block that the sign-out set. The renewal then uses the refresh
  // token which that poll brought.
  ASSERT_TRUE(f.poll().isSuccess());
  EXPECT_TRUE(runTask(f.repository->refreshToken("secret-refresh-2")).isSuccess());
}

// The reads of a restore that is dropped while they wait finish into nothing (under
// AddressSanitizer a write into the dropped restore would show).
TEST(AuthRepositoryTest, RestoreDroppedWhileItsReadsWaitIsHarmless) {
  RepositoryFixture f;
  f.seedSession("2026-03-14T13:00:00.000");
  {
    auto restore = f.repository->getStoredTokens();
    // The block ends before the main context is pumped, so the restore is destroyed with its reads
    // still unanswered.
    restore.start();
  }
  // Delivers the late answers, now that the task which asked for them no longer exists.
  pellora::testing::pumpMainContext();
  EXPECT_EQ(f.tokenRequests(), 0u);
  EXPECT_EQ(f.store->entries().size(), 3u);
}

TEST(AuthRepositoryTest, LogoutDeletesEverythingAndNeverContactsTheIdentityProvider) {
  RepositoryFixture f;
  f.seedSession("2026-03-14T13:00:00.000");
  f.store->seed("auth_id_token", "secret-id");
  EXPECT_TRUE(runTask(f.repository->logout()).isSuccess());
  EXPECT_TRUE(f.store->entries().empty());
  EXPECT_TRUE(runTask(f.repository->logout()).isSuccess());  // an empty store is fine
  EXPECT_EQ(f.tokenRequests(), 0u);

  // The store is already empty here, so the storage failure comes from the failing removal alone:
  // the user is not told of a sign-out that may have left entries behind.
  f.store->failOn(Operation::removeAll);
  const auto failure = failureOf(runTask(f.repository->logout()));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), AuthFailure::Kind::storage);
}

TEST(AuthRepositoryKeyringTest, SignInRestoreAndSignOutAgainstTheDesktopKeyring) {
  if (!pellora::testing::sessionBusConfigured())
    GTEST_SKIP() << pellora::testing::noSessionBusReason;
  pellora::testing::DataSourceFixture f;
  auto keyring =
      std::make_shared<secret_store::LibsecretSecretStore>(pellora::testing::testSchemaName());
  // Points at the source without owning it, as in RepositoryFixture. The fixture is declared
  // earlier in this function, so it outlives the repository.
  auto repository = std::make_shared<AuthRepositoryImpl>(
      std::shared_ptr<AuthRemoteDataSource>(std::shared_ptr<void>(), &f.source),
      std::make_shared<SecureStorageService>(keyring));
  // Keyring entries outlive the process, so whatever an earlier run left behind is removed first.
  runTask(keyring->removeAll());
  // Unlike kTokenReply this one has an ID token, so all four entries pass through the keyring. The
  // two raw literals are joined into one JSON text.
  f.server.script(
      f.tokenPath,
      {Reply::json(200, R"({"access_token":"secret-access-k","refresh_token":)"
                        R"("secret-refresh-k","id_token":"secret-id-k","expires_in":300})")});

  auto poll = repository->pollForToken(
      DeviceAuthorization("secret-device-code", "CODE", "https://id.example/device", {},
                          f.clock.now() + 10min, 1),
      {});
  poll.start();
  f.clock.advance(1s);
  ASSERT_TRUE(runUntil([&] { return poll.done(); }));
  const auto approved = successOf(poll.result());

  const auto restored = successOf(runTask(repository->getStoredTokens()));
  ASSERT_TRUE(restored);
  EXPECT_NE(*restored, approved);  // a restored set is a new value, never the stored one
  EXPECT_TRUE((*restored)->accessToken() == approved->accessToken());
  EXPECT_TRUE((*restored)->idToken() == approved->idToken());
  // The expiry is stored as text, so equality here shows that writing and parsing it lose nothing.
  EXPECT_EQ((*restored)->expiresAt(), approved->expiresAt());

  EXPECT_TRUE(runTask(repository->logout()).isSuccess());
  // After the sign-out the restore succeeds but holds no tokens, so a wrongly reported failure
  // would make successOf throw.
  EXPECT_FALSE(successOf(runTask(repository->getStoredTokens())));
}
