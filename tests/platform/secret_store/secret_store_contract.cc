/*
 * Holds the cases that every SecretStore implementation must pass; the test parameter supplies the
 * store and the reason to skip, if there is one. SetUp names a schema after the running case,
 * opens a store on it and empties it, and TearDown empties it again along with the ".other"
 * schema. Cases drive the store's tasks either one by one through run, or by starting them by hand
 * and waiting with runUntil.
 */
#include "platform/secret_store/secret_store_contract.h"

#include "platform/secret_store/keyring_test_env.h"
#include "platform/secret_store/secret_assertions.h"
#include "run_task.h"
#include "virtual_clock.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace pellora::testing {

namespace {

// Puts the shared time limit on each single call, so a store that hangs fails its case.
template <class T>
T run(async::Task<T> task) {
  return runTask(std::move(task), secretStoreCallLimit);
}

}  // namespace

// GTEST_SKIP returns from here, so ready stays false and no store is made. The schema name has to
// be set before makeStore, which builds on it.
void SecretStoreContract::SetUp() {
  if (const auto reason = GetParam().unavailableReason(); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  schemaName = testSchemaName();
  ready = true;
  store = makeStore();
  run(store->removeAll());  // what an earlier, aborted run may have left
}

// GoogleTest calls this even after a skip in SetUp, hence the check of ready. New stores are made
// for the clean-up because a case may have let go of its own, as the last one below does.
void SecretStoreContract::TearDown() {
  if (!ready) return;
  run(makeStore()->removeAll());
  run(makeStore(".other")->removeAll());
}

std::shared_ptr<secret_store::SecretStore> SecretStoreContract::makeStore(
    const std::string& schemaSuffix) {
  return GetParam().make(schemaName + schemaSuffix);
}

TEST_P(SecretStoreContract, WritesReadsAndOverwritesEntries) {
  // Texts as the token store keeps them (a long JWT, a non-ASCII text, an expiry) and an empty one.
  const std::string jwt = "eyJhbGciOiJSUzI1NiJ9." + std::string(3000, 'x') + ".c2ln-_";
  const std::pair<std::string, std::string> entries[] = {
      {"auth_access_token", jwt},
      {"auth_refresh_token", "fake-refresh-árvíztűrő-tükörfúrógép"},
      {"auth_expiry", "2025-03-14T16:05:00.000"},
      {"empty_text", ""},  // stays an empty text, not "no entry"
  };
  // All are written before any is read, so an entry that overwrote another would show.
  for (const auto& [key, value] : entries) run(store->write(key, value));
  for (const auto& [key, value] : entries)
    EXPECT_TRUE(sameSecret(run(store->read(key)), value)) << key;

  run(store->write("auth_access_token", "fake-access-second-51c9"));
  EXPECT_TRUE(sameSecret(run(store->read("auth_access_token")), "fake-access-second-51c9"));
  // Rewriting one key must leave its neighbour as it was.
  EXPECT_TRUE(sameSecret(run(store->read("auth_refresh_token")), entries[1].second));

  EXPECT_FALSE(run(store->read("auth_id_token")).has_value()) << "a never written entry";
}

TEST_P(SecretStoreContract, RemoveDeletesOneEntryAndAMissingEntryIsNoError) {
  run(store->write("auth_access_token", "fake-access-6a02"));
  run(store->write("auth_id_token", "fake-id-93d7"));

  run(store->remove("auth_id_token"));
  EXPECT_FALSE(run(store->read("auth_id_token")).has_value());
  EXPECT_TRUE(sameSecret(run(store->read("auth_access_token")), "fake-access-6a02"));

  EXPECT_NO_THROW(run(store->remove("auth_id_token")));
  EXPECT_NO_THROW(run(store->remove("never_written")));
}

TEST_P(SecretStoreContract, RemoveAllClearsThisStoreAndNoOther) {
  const char* const keys[] = {"auth_access_token", "auth_refresh_token", "auth_id_token",
                              "auth_expiry", "settings_unrelated"};
  for (const char* key : keys) run(store->write(key, std::string("fake-") + key));
  // Uses a key that the first store also holds, so only the schema name tells the two entries
  // apart.
  auto other = makeStore(".other");
  run(other->write("auth_access_token", "fake-access-other-e210"));

  run(store->removeAll());
  for (const char* key : keys) EXPECT_FALSE(run(store->read(key)).has_value()) << key;
  EXPECT_TRUE(sameSecret(run(other->read("auth_access_token")), "fake-access-other-e210"))
      << "an entry of another schema";

  EXPECT_NO_THROW(run(store->removeAll())) << "on an empty store";
}

// How the token store is used when it keeps a session: several operations started at once.
TEST_P(SecretStoreContract, OperationsStartedTogetherAllCompleteOnALaterTurn) {
  run(store->write("auth_id_token", "fake-id-earlier-40be"));

  std::vector<async::Task<void>> pending;
  pending.push_back(store->write("auth_access_token", "fake-access-7c1e"));
  pending.push_back(store->write("auth_refresh_token", "fake-refresh-52ab"));
  pending.push_back(store->write("auth_expiry", "2025-03-14T16:05:00.000"));
  pending.push_back(store->remove("auth_id_token"));
  for (auto& task : pending) task.start();
  // Nothing has waited between start and this check, so a task already done would have finished
  // within start itself.
  for (auto& task : pending) EXPECT_FALSE(task.done()) << "completed inside the call";
  ASSERT_TRUE(runUntil(
      [&] { return std::all_of(pending.begin(), pending.end(), [](auto& t) { return t.done(); }); },
      secretStoreCallLimit));
  // Being done does not mean having succeeded; asking for the result brings out a failure.
  for (auto& task : pending) EXPECT_NO_THROW(task.result());

  EXPECT_TRUE(sameSecret(run(store->read("auth_access_token")), "fake-access-7c1e"));
  EXPECT_TRUE(sameSecret(run(store->read("auth_refresh_token")), "fake-refresh-52ab"));
  EXPECT_EQ(run(store->read("auth_expiry")), "2025-03-14T16:05:00.000");
  EXPECT_FALSE(run(store->read("auth_id_token")).has_value());
}

// The started write must not depend on the store object, whose only reference in this case is
// dropped while the task is pending. It still has to finish within the limit and without an error.
// Whether the entry was kept is not checked.
TEST_P(SecretStoreContract, AnOperationInFlightFinishesAfterItsStoreIsGone) {
  auto pending = store->write("auth_access_token", "fake-access-0d4f");
  pending.start();
  store.reset();
  ASSERT_TRUE(runUntil([&] { return pending.done(); }, secretStoreCallLimit));
  EXPECT_NO_THROW(pending.result());
}

}  // namespace pellora::testing
