/*
 * Checks how the storage service maps tokens and the expiry onto a secret store, using an
 * in-memory store that the tests can fill, inspect and make fail. Service and test hold the same
 * store, so a value written through the service is compared with the raw entry, and a raw text
 * seeded into the store is read back through the service. The main distinction kept throughout is
 * between a missing or unusable entry, which reads as none, and a failing store, which throws. The
 * last test covers the provider that hands out the service.
 */
#include "core/storage/secure_storage_service.h"

#include "core/storage/secure_storage_service_provider.h"
#include "platform/secret_store/secret_assertions.h"
#include "providers/provider_container.h"
#include "run_task.h"
#include "secret_store/in_memory_secret_store.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace pellora::async {
// Readable failures for expiry values.
inline void PrintTo(const DateTime& value, std::ostream* out) {
  *out << value.toIso8601() << (value.isUtc() ? " (UTC)" : " (local)");
}
}  // namespace pellora::async

namespace pellora {
namespace {

using async::DateTime;
using secret_store::InMemorySecretStore;
using secret_store::SecretStoreError;
using testing::runTask;
using testing::sameSecret;
using Operation = InMemorySecretStore::Operation;
using namespace std::chrono_literals;

class SecureStorageServiceTest : public ::testing::Test {
 protected:
  // Declared before the service, which is initialized from it; in the other order the service
  // would be given a pointer not yet constructed.
  std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
  SecureStorageService service{store};
};

// The keys are written out here, not taken from the service: they are what an earlier
// installation left in the keyring, and a changed key would lose every stored session.
TEST_F(SecureStorageServiceTest, TokensAreKeptUnderTheirKeys) {
  runTask(service.writeAccessToken("fake-access-1f6b"));
  runTask(service.writeRefreshToken("fake-refresh-a3d0"));
  runTask(service.writeIdToken("fake-id-77c2"));

  const std::map<std::string, std::string> expected = {{"auth_access_token", "fake-access-1f6b"},
                                                       {"auth_refresh_token", "fake-refresh-a3d0"},
                                                       {"auth_id_token", "fake-id-77c2"}};
  // Compared as a bool, so a failure prints the message and not the tokens. The whole map is
  // compared, so an extra entry fails too.
  EXPECT_TRUE(store->entries() == expected) << "entries under other keys or with other texts";
  EXPECT_TRUE(sameSecret(runTask(service.readAccessToken()), "fake-access-1f6b"));
  EXPECT_TRUE(sameSecret(runTask(service.readRefreshToken()), "fake-refresh-a3d0"));
  EXPECT_TRUE(sameSecret(runTask(service.readIdToken()), "fake-id-77c2"));
}

TEST_F(SecureStorageServiceTest, MissingEntriesReadAsNone) {
  EXPECT_FALSE(runTask(service.readAccessToken()).has_value());
  EXPECT_FALSE(runTask(service.readRefreshToken()).has_value());
  EXPECT_FALSE(runTask(service.readIdToken()).has_value());
  EXPECT_FALSE(runTask(service.readExpiry()).has_value());
}

TEST_F(SecureStorageServiceTest, ExpiryIsWrittenAsLocalTimeAndReadBackAsTheSameInstant) {
  // The fraction has three digits when whole milliseconds suffice and six otherwise: 120000 µs
  // becomes .120, while 123456 µs becomes .123456. A UTC value is converted to local time before
  // it is written, and the text carries no zone.
  const DateTime fiveOverFour = DateTime::local(2025, 3, 14, 16, 5, 0);
  const struct {
    const char* name;
    DateTime expiry;
    std::string text;
  } cases[] = {
      {"valid 300 s from 16:00", DateTime::local(2025, 3, 14, 16, 0, 0, 0) + 300s,
       "2025-03-14T16:05:00.000"},
      {"microseconds", DateTime::local(2025, 3, 14, 16, 5, 9, 123456),
       "2025-03-14T16:05:09.123456"},
      {"milliseconds only", DateTime::local(2025, 3, 14, 16, 5, 9, 120000),
       "2025-03-14T16:05:09.120"},
      {"given in UTC",
       DateTime::fromMicrosecondsSinceEpoch(fiveOverFour.microsecondsSinceEpoch(), true),
       "2025-03-14T16:05:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runTask(service.writeExpiry(c.expiry));
    EXPECT_EQ(store->entries().at("auth_expiry"), c.text);
    // What is read back is a local time, so the expected value is converted as well; the UTC case
    // would otherwise compare values of different kinds.
    EXPECT_EQ(runTask(service.readExpiry()), c.expiry.toLocal());
  }
}

TEST_F(SecureStorageServiceTest, ExpiryIsReadWithATolerantParseAndNeverFails) {
  // 2025-03-14 15:05:00 UTC in microseconds. The text with Z and the one with 16:05 at +01:00 both
  // name this instant and are expected as UTC values, whereas a text without a zone is read as
  // local time.
  const auto utcFiveOverThree = DateTime::fromMicrosecondsSinceEpoch(1741964700'000000, true);
  const struct {
    std::string stored;
    std::optional<DateTime> expected;
  } cases[] = {
      {"2025-03-14T16:05:00.000", DateTime::local(2025, 3, 14, 16, 5, 0)},
      {"2025-03-14T15:05:00Z", utcFiveOverThree},
      {"2025-03-14T16:05:00+01:00", utcFiveOverThree},
      {"not a date", std::nullopt},
      {"", std::nullopt},
      {"2025-13-45T99:00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Seeding bypasses writeExpiry, which could not produce most of these texts. Month 13, day 45
    // and hour 99 must give none and not roll over into a later date.
    store->seed("auth_expiry", c.stored);
    EXPECT_EQ(runTask(service.readExpiry()), c.expected);
  }
}

TEST_F(SecureStorageServiceTest, WritingNoIdTokenDeletesTheOneLeftFromBefore) {
  store->seed("auth_access_token", "fake-access-2b90");
  store->seed("auth_id_token", "fake-id-earlier-5e11");

  runTask(service.writeIdToken(std::nullopt));

  EXPECT_FALSE(store->entries().contains("auth_id_token"));
  EXPECT_TRUE(store->entries().contains("auth_access_token"));
  // The entry is removed, not overwritten with an empty text.
  EXPECT_EQ(store->callCount(Operation::write), 0u);
}

TEST_F(SecureStorageServiceTest, DeleteAllEmptiesTheProgramsStore) {
  // The last key is not one the service writes; it has to go as well, so deleting only the four
  // known keys would not be enough.
  for (const char* key : {"auth_access_token", "auth_refresh_token", "auth_id_token", "auth_expiry",
                          "settings_left_by_another_version"}) {
    store->seed(key, "fake-value");
  }
  runTask(service.deleteAll());
  EXPECT_TRUE(store->entries().empty());
}

// Gives reads of different result types the one task type the table below needs. The value is
// dropped, but an exception passes through co_await to the caller. The task is taken by value, so
// the coroutine owns it while it waits.
async::Task<void> discard(async::Task<std::optional<std::string>> read) {
  co_await std::move(read);
}
async::Task<void> discard(async::Task<std::optional<DateTime>> read) {
  co_await std::move(read);
}

// A failing store is never mistaken for a missing entry: the repository turns these errors into
// StorageFailure, whereas a missing entry means "no session".
TEST_F(SecureStorageServiceTest, StoreFailuresReachTheCaller) {
  using Call = std::function<async::Task<void>(const SecureStorageService&)>;
  // Each row names the store operation that is made to fail and the call that must run into it.
  // Writing no ID token is listed under remove, because that is the operation it uses; removeAll
  // concerns no single key.
  const struct {
    Operation operation;
    std::optional<std::string> key;
    Call call;
  } cases[] = {
      {Operation::read, "auth_access_token",
       [](const SecureStorageService& s) { return discard(s.readAccessToken()); }},
      {Operation::read, "auth_refresh_token",
       [](const SecureStorageService& s) { return discard(s.readRefreshToken()); }},
      {Operation::read, "auth_id_token",
       [](const SecureStorageService& s) { return discard(s.readIdToken()); }},
      {Operation::read, "auth_expiry",
       [](const SecureStorageService& s) { return discard(s.readExpiry()); }},
      {Operation::write, "auth_access_token",
       [](const SecureStorageService& s) { return s.writeAccessToken("fake-access-3c"); }},
      {Operation::write, "auth_refresh_token",
       [](const SecureStorageService& s) { return s.writeRefreshToken("fake-refresh-3c"); }},
      {Operation::write, "auth_id_token",
       [](const SecureStorageService& s) { return s.writeIdToken("fake-id-3c"); }},
      {Operation::remove, "auth_id_token",
       [](const SecureStorageService& s) { return s.writeIdToken(std::nullopt); }},
      {Operation::write, "auth_expiry",
       [](const SecureStorageService& s) {
         return s.writeExpiry(DateTime::local(2025, 3, 14, 16, 5, 0));
       }},
      {Operation::removeAll, std::nullopt,
       [](const SecureStorageService& s) { return s.deleteAll(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.value_or("every entry"));
    // A new store for each case, so a failure set up for one row cannot cause the throw expected
    // in another.
    auto failing = std::make_shared<InMemorySecretStore>();
    // A valid expiry is present, so a read that ignored the failure would have a value to return.
    failing->seed("auth_expiry", "2025-03-14T16:05:00.000");
    failing->failOn(c.operation, c.key);
    // The temporary service lives until the end of the full expression, hence until runTask has
    // finished the task that may still use it.
    EXPECT_THROW(runTask(c.call(SecureStorageService(failing))), SecretStoreError);
  }
}

// Made without touching the keyring; an auto-dispose value would be replaced after the turn.
TEST(SecureStorageServiceProviderTest, OneServiceForTheLifeOfTheGraph) {
  providers::ProviderContainer container;
  const auto first = container.read(secureStorageServiceProvider);
  // Runs what is queued on the main loop, so the two reads do not fall within the same turn.
  testing::pumpMainContext();
  EXPECT_EQ(container.read(secureStorageServiceProvider), first);
}

}  // namespace
}  // namespace pellora
