#pragma once

#include "completer.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/domain/auth_repository.h"
#include "features/queue_display/data/queue_display_remote_data_source.h"
#include "secret_store/in_memory_secret_store.h"
#include "silent_auth_repository.h"
#include "stomp_test_server.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::testing {

inline const std::string kAccessToken = "eyJhbGciOiJSUzI1NiJ9.YWNjZXNzLW9uZQ.secret-access-1";
inline const std::string kRenewedAccessToken =
    "eyJhbGciOiJSUzI1NiJ9.YWNjZXNzLXR3bw.secret-access-2";
inline const std::string kRefreshToken = "secret-refresh-1";
inline const std::string kRenewedRefreshToken = "secret-refresh-2";
inline const std::string kDestination = "/topic/restaurants/1004/queue-numbers";

// What the queue service must receive, byte for byte; `masked` puts "<token>" and "<new token>"
// where the access tokens were, so a failing comparison shows neither.
std::string masked(std::string bytes);
std::vector<std::string> masked(std::vector<std::string> frames);
std::string connectFrame(const std::string& tokenPlaceholder = "<token>");
inline const std::string kSubscribeFrame =
    std::string("SUBSCRIBE\ndestination:/topic/restaurants/1004/queue-numbers\nid:sub-0\n\n") +
    '\0';
inline const std::string kDisconnectFrame =
    std::string("DISCONNECT\nreceipt:disconnect-0\n\n") + '\0';

// A sign-in repository whose renewals the test answers by hand. Like the real one, it stores the
// new set in the token store before it reports success.
class ScriptedAuthRepository : public SilentAuthRepository {
 public:
  explicit ScriptedAuthRepository(std::shared_ptr<secret_store::InMemorySecretStore> store)
      : store_(std::move(store)) {}

  // The refresh tokens of the renewals asked for, in order.
  std::vector<std::string> refreshTokens;

  // Answers the latest renewal.
  void succeed(const std::string& accessToken, const std::string& refreshToken,
               async::DateTime expiresAt);
  void refuse();
  // Lets every renewal still waiting end, so no coroutine frame outlives the test.
  void finishPending();

  async::Task<Result<AuthTokensPtr>> refreshToken(std::string refreshToken) override;

 private:
  Completer<Result<AuthTokensPtr>>& latest();

  std::shared_ptr<secret_store::InMemorySecretStore> store_;
  std::deque<Completer<Result<AuthTokensPtr>>> renewals_;
};

// The in-memory store, except that reads of one chosen key wait until the test releases them, so a
// test can act while the channel waits for the store.
class GatedSecretStore : public secret_store::SecretStore {
 public:
  explicit GatedSecretStore(std::shared_ptr<secret_store::InMemorySecretStore> inner)
      : inner_(std::move(inner)) {}

  void hold(std::string key) { heldKey_ = std::move(key); }
  // Lets the held reads go on; later reads of that key pass at once.
  void release();
  std::size_t heldReads() const { return gates_.size(); }

  async::Task<void> write(std::string key, std::string value) override;
  async::Task<std::optional<std::string>> read(std::string key) override;
  async::Task<void> remove(std::string key) override;
  async::Task<void> removeAll() override;

 private:
  std::shared_ptr<secret_store::InMemorySecretStore> inner_;
  std::optional<std::string> heldKey_;
  std::vector<Completer<bool>> gates_;
};

// The queue channel against a real STOMP server on 127.0.0.1 (real time), with its timers on a
// virtual clock, a token store in memory and a scripted sign-in repository. The store starts with
// a session whose token expires in ten minutes.
class QueueChannelTest : public ::testing::Test {
 protected:
  using Server = StompTestServer;

  QueueChannelTest();
  ~QueueChannelTest() override;

  // A channel that writes its console lines into `console`.
  std::shared_ptr<QueueDisplayRemoteDataSource> makeChannel(std::string url = {});
  // Seeds the access and refresh tokens and an expiry `expiresIn` from now (none: no expiry).
  void seedSession(std::optional<async::Duration> expiresIn);
  void forget(std::string key);
  // Listens to a new stream of `channel`, recording into `broadcasts`.
  void watch();
  // Cancels that listener: the channel's last one.
  void leave() { subscription.cancel(); }

  // Pumps the loop in real time until `done` holds (at most 5 s).
  static bool waitFor(const std::function<bool()>& done);
  // Until connection `connection` has subscribed.
  bool waitForSubscription(std::size_t connection);
  // Moves the clock and lets the store's replies and the renewal steps run.
  void advance(async::Duration by);
  std::size_t renewals() const { return auth->refreshTokens.size(); }

  VirtualClock clock;
  Server server;
  std::shared_ptr<secret_store::InMemorySecretStore> store =
      std::make_shared<secret_store::InMemorySecretStore>();
  std::shared_ptr<GatedSecretStore> gate = std::make_shared<GatedSecretStore>(store);
  std::shared_ptr<SecureStorageService> tokenStore = std::make_shared<SecureStorageService>(gate);
  std::shared_ptr<ScriptedAuthRepository> auth = std::make_shared<ScriptedAuthRepository>(store);
  std::vector<std::string> console;
  std::shared_ptr<QueueDisplayRemoteDataSource> channel;
  std::vector<QueueBroadcast> broadcasts;
  bool streamDone = false;
  async::StreamSubscription subscription;
};

}  // namespace pellora::testing
