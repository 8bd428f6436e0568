/*
 * Runs the shared contract against the in-memory store, then checks what that store adds to it:
 * failures injected by operation and key, and a log of the calls made. The perform helper turns an
 * Operation value into the matching store call, so one loop can put all four operations through
 * the same steps. Each case builds its own store, because entries, failures and recorded calls
 * stay in the object.
 */
#include "secret_store/in_memory_secret_store.h"

#include "platform/secret_store/secret_store_contract.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora::testing {
namespace {

using secret_store::InMemorySecretStore;
using secret_store::SecretStoreError;
using Operation = InMemorySecretStore::Operation;

// The schema name is ignored: every call makes a new object with its own entries, which already
// keeps two stores apart. The reason is always empty, so the contract cases are not skipped here.
INSTANTIATE_TEST_SUITE_P(InMemory, SecretStoreContract,
                         ::testing::Values(SecretStoreKind{
                             "InMemory",
                             [](std::string) -> std::shared_ptr<secret_store::SecretStore> {
                               return std::make_shared<InMemorySecretStore>();
                             },
                             [] { return std::string(); }}),
                         [](const auto& info) { return info.param.name; });

// Drops the text but lets an exception from the read through, which gives read the same task type
// as the other operations.
async::Task<void> discard(async::Task<std::optional<std::string>> read) {
  co_await std::move(read);
}

// Not a coroutine itself: it hands back the store's own task, or the one wrapped by discard. The
// key is unused for removeAll.
async::Task<void> perform(InMemorySecretStore& store, Operation operation, std::string key) {
  switch (operation) {
    case Operation::write:
      // Differs from both seeded texts, so a write that went through despite its failure would
      // show when the entries are compared.
      return store.write(std::move(key), "fake-new-value-b7");
    case Operation::read:
      return discard(store.read(std::move(key)));
    case Operation::remove:
      return store.remove(std::move(key));
    case Operation::removeAll:
      return store.removeAll();
  }
  throw std::logic_error("unknown operation");
}

TEST(InMemorySecretStoreTest, InjectedFailureHitsTheChosenOperationAndKeyAndChangesNothing) {
  const std::map<std::string, std::string> seeded = {{"auth_access_token", "fake-access-11"},
                                                     {"auth_expiry", "2025-03-14T16:05:00.000"}};
  for (const auto operation :
       {Operation::write, Operation::read, Operation::remove, Operation::removeAll}) {
    SCOPED_TRACE(static_cast<int>(operation));
    InMemorySecretStore store;
    for (const auto& [key, value] : seeded) store.seed(key, value);
    // removeAll takes no key, so its failure is set without one; the others fail for auth_expiry
    // alone.
    const std::optional<std::string> key = operation == Operation::removeAll
                                               ? std::nullopt
                                               : std::optional<std::string>("auth_expiry");
    store.failOn(operation, key);

    EXPECT_THROW(runTask(perform(store, operation, "auth_expiry")), SecretStoreError);
    // Compared before the next call, since a write or remove of auth_access_token succeeds and
    // does change the entries.
    EXPECT_TRUE(store.entries() == seeded) << "a failed operation changed the entries";
    if (operation != Operation::removeAll) {
      EXPECT_NO_THROW(runTask(perform(store, operation, "auth_access_token"))) << "another key";
    }
    store.clearFailures();
    EXPECT_NO_THROW(runTask(perform(store, operation, "auth_expiry"))) << "after clearFailures";
  }
}

TEST(InMemorySecretStoreTest, FailureWithoutKeyHitsEveryKeyOfThatOperationOnly) {
  InMemorySecretStore store;
  store.failOn(Operation::write);
  EXPECT_THROW(runTask(store.write("auth_access_token", "fake-access-12")), SecretStoreError);
  EXPECT_THROW(runTask(store.write("auth_expiry", "2025-03-14T16:05:00.000")), SecretStoreError);
  EXPECT_NO_THROW(runTask(store.read("auth_access_token")));
  EXPECT_NO_THROW(runTask(store.remove("auth_access_token")));
  // Both writes failed and the remove found nothing to delete, so no entry may exist.
  EXPECT_TRUE(store.entries().empty());
}

TEST(InMemorySecretStoreTest, RecordsEveryCallInStartOrderButNotSeeding) {
  InMemorySecretStore store;
  store.seed("auth_id_token", "fake-id-13");
  auto write = store.write("auth_access_token", "fake-access-13");
  auto read = store.read("auth_expiry");
  auto remove = store.remove("auth_id_token");
  // Start order, not creation order: a lazy task is an operation only once it runs.
  remove.start();
  write.start();
  read.start();
  runTask(store.removeAll());

  // The seeded auth_id_token is absent from the log, and removeAll is logged with an empty key.
  const std::vector<InMemorySecretStore::Call> expected = {
      {Operation::remove, "auth_id_token"},
      {Operation::write, "auth_access_token"},
      {Operation::read, "auth_expiry"},
      {Operation::removeAll, ""},
  };
  EXPECT_TRUE(store.calls() == expected);
  EXPECT_EQ(store.callCount(Operation::write), 1u);
  EXPECT_EQ(store.callCount(Operation::removeAll), 1u);
}

}  // namespace
}  // namespace pellora::testing
