/*
 * Runs a queue channel against a local STOMP server while the test controls the clock, the token
 * store and the answers to token renewals. The channel reads its tokens through the gated store,
 * which passes them on from the in-memory store that the fixture and the scripted repository seed
 * directly. A renewal stays pending until the test grants or refuses it. Sockets work in real time
 * and timers on the virtual clock, so a test waits for the first and advances the second.
 */
#include "queue_channel_fixture.h"

#include "features/auth/domain/auth_failure.h"
#include "run_task.h"

#include <stdexcept>
#include <utility>

namespace pellora::testing {

namespace {

// The search resumes at the replacement itself, so `with` must not contain `what`, and `what` must
// not be empty; either would loop forever.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.replace(at, what.size(), with);
  }
}

// Gives a plain yes or no, so an assertion on it can fail without printing the token.
bool holdsAToken(const std::string& text) {
  for (const auto* token :
       {&kAccessToken, &kRenewedAccessToken, &kRefreshToken, &kRenewedRefreshToken}) {
    if (text.find(*token) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string masked(std::string bytes) {
  replaceAll(bytes, kAccessToken, "<token>");
  replaceAll(bytes, kRenewedAccessToken, "<new token>");
  replaceAll(bytes, kRefreshToken, "<refresh token>");
  replaceAll(bytes, kRenewedRefreshToken, "<new refresh token>");
  return bytes;
}

std::vector<std::string> masked(std::vector<std::string> frames) {
  for (auto& frame : frames) frame = masked(std::move(frame));
  return frames;
}

std::string connectFrame(const std::string& tokenPlaceholder) {
  // The terminating NUL is added as a char, because inside a string literal it would end the text
  // and be lost.
  return "CONNECT\nAuthorization:Bearer " + tokenPlaceholder +
         "\naccept-version:1.0,1.1,1.2\nheart-beat:5000,5000\n\n" + '\0';
}

Completer<Result<AuthTokensPtr>>& ScriptedAuthRepository::latest() {
  // A renewal can be answered once, so a test that answers too early or twice gets an exception
  // here.
  if (renewals_.empty() || renewals_.back().isCompleted()) {
    throw std::logic_error("no renewal is waiting for an answer");
  }
  return renewals_.back();
}

void ScriptedAuthRepository::succeed(const std::string& accessToken,
                                     const std::string& refreshToken, async::DateTime expiresAt) {
  // The store is filled before the renewal completes, so whoever resumes on the result already
  // reads the new set.
  store_->seed("auth_access_token", accessToken);
  store_->seed("auth_refresh_token", refreshToken);
  store_->seed("auth_expiry", expiresAt.toIso8601());
  latest().complete(Result<AuthTokensPtr>::success(
      std::make_shared<const AuthTokens>(accessToken, refreshToken, expiresAt, std::nullopt)));
}

void ScriptedAuthRepository::refuse() {
  latest().complete(Result<AuthTokensPtr>::failure(TokenRefreshFailure::instance()));
}

void ScriptedAuthRepository::finishPending() {
  for (auto& renewal : renewals_) {
    if (!renewal.isCompleted()) {
      renewal.complete(Result<AuthTokensPtr>::failure(TokenRefreshFailure::instance()));
    }
  }
}

async::Task<Result<AuthTokensPtr>> ScriptedAuthRepository::refreshToken(std::string refreshToken) {
  // Not a coroutine: the token is recorded at the call itself, even before the returned task is
  // awaited.
  refreshTokens.push_back(std::move(refreshToken));
  renewals_.emplace_back();
  return renewals_.back().wait();
}

namespace {

// Takes its arguments by value so that the coroutine frame owns them while it is suspended. The
// inner read starts after the gate opens and returns what is stored then.
async::Task<std::optional<std::string>> readAfter(async::Task<bool> gate,
                                                  std::shared_ptr<secret_store::SecretStore> inner,
                                                  std::string key) {
  co_await std::move(gate);
  auto value = co_await inner->read(std::move(key));
  co_return value;
}

}  // namespace

void GatedSecretStore::release() {
  // The key is cleared and the gates are moved out first, so a resumed reader that reads again
  // passes straight through and cannot change the list being walked.
  heldKey_.reset();
  for (auto& gate : std::exchange(gates_, {})) gate.complete(true);
}

async::Task<void> GatedSecretStore::write(std::string key, std::string value) {
  return inner_->write(std::move(key), std::move(value));
}

async::Task<std::optional<std::string>> GatedSecretStore::read(std::string key) {
  // An empty optional equals no string, so with nothing held every read passes.
  if (key != heldKey_) return inner_->read(std::move(key));
  gates_.emplace_back();
  return readAfter(gates_.back().wait(), inner_, std::move(key));
}

async::Task<void> GatedSecretStore::remove(std::string key) {
  return inner_->remove(std::move(key));
}

async::Task<void> GatedSecretStore::removeAll() {
  return inner_->removeAll();
}

QueueChannelTest::QueueChannelTest() {
  seedSession(std::chrono::minutes(10));
  channel = makeChannel();
}

QueueChannelTest::~QueueChannelTest() {
  // The channel is stopped before the pending renewals and reads are let go, so their results
  // reach a channel that has already been disposed of.
  subscription.cancel();
  if (channel) channel->dispose();
  auth->finishPending();
  gate->release();
  // Every socket ends before the server and the clock go, so no connection outlives the test.
  waitFor([this] {
    for (std::size_t i = 0; i < server.connectionCount(); ++i) {
      if (server.isOpen(i)) return false;
    }
    return true;
  });
  pumpMainContext();
  for (const auto& line : console) {
    EXPECT_FALSE(holdsAToken(line)) << "a console line holds a token";
  }
}

std::shared_ptr<QueueDisplayRemoteDataSource> QueueChannelTest::makeChannel(std::string url) {
  return std::make_shared<QueueDisplayRemoteDataSource>(
      auth, tokenStore, url.empty() ? server.url() : std::move(url),
      [this](const std::string& line) { console.push_back(line); });
}

void QueueChannelTest::seedSession(std::optional<async::Duration> expiresIn) {
  store->seed("auth_access_token", kAccessToken);
  store->seed("auth_refresh_token", kRefreshToken);
  if (expiresIn) {
    store->seed("auth_expiry", (clock.now() + *expiresIn).toIso8601());
  } else {
    // An expiry left by an earlier seeding would otherwise still be read.
    forget("auth_expiry");
  }
}

void QueueChannelTest::forget(std::string key) {
  // Goes to the in-memory store directly, so a held key does not matter here.
  runTask(store->remove(std::move(key)));
}

void QueueChannelTest::watch() {
  // `broadcasts` is not cleared, so counts run on from one listener to the next.
  streamDone = false;
  subscription = channel->watchQueue().listen(
      [this](const QueueBroadcast& broadcast) { broadcasts.push_back(broadcast); }, {},
      [this] { streamDone = true; });
}

bool QueueChannelTest::waitFor(const std::function<bool()>& done) {
  return runUntil(done, std::chrono::seconds(5));
}

bool QueueChannelTest::waitForSubscription(std::size_t connection) {
  const bool subscribed = waitFor([this, connection] {
    // The count is checked first because the connection may not exist yet.
    return connection < server.connectionCount() && !server.subscriptions(connection).empty();
  });
  // Socket traffic goes before idle work, so the store's replies may still be waiting.
  pumpMainContext();
  return subscribed;
}

void QueueChannelTest::advance(async::Duration by) {
  clock.advance(by);
  pumpMainContext();
}

}  // namespace pellora::testing
