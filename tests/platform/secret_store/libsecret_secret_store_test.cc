/*
 * Runs the shared contract against the libsecret store on a real keyring, then checks two things
 * particular to it: how items look in the keyring, and what reads started together return.
 * Everything here needs a session bus and is skipped without one. Schema names come from the
 * running test case, and the two cases below clear their entries with removeAll.
 */
#include "secret_store/libsecret_secret_store.h"

#include "async/when_all.h"
#include "platform/secret_store/keyring_test_env.h"
#include "platform/secret_store/secret_store_contract.h"
#include "run_task.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellora::testing {
namespace {

using secret_store::LibsecretSecretStore;

// An empty string means the cases can run, as SecretStoreKind expects; otherwise the contract's
// SetUp shows this text as the skip reason.
std::string keyringUnavailableReason() {
  return sessionBusConfigured() ? std::string() : std::string(noSessionBusReason);
}

INSTANTIATE_TEST_SUITE_P(
    Libsecret, SecretStoreContract,
    ::testing::Values(SecretStoreKind{
        "Libsecret",
        [](std::string schemaName) -> std::shared_ptr<secret_store::SecretStore> {
          return std::make_shared<LibsecretSecretStore>(std::move(schemaName));
        },
        keyringUnavailableReason}),
    [](const auto& info) { return info.param.name; });

// A rewrite replaces the item rather than adding a second one that a read might pick. Keyring
// browsers list items by label: it must tell what the entry is and never show its text.
TEST(LibsecretSecretStoreTest, OneItemPerKeyLabelledWithTheKeyAndNeverTheText) {
  if (!sessionBusConfigured()) GTEST_SKIP() << noSessionBusReason;
  const std::string schemaName = testSchemaName();
  LibsecretSecretStore store(schemaName);
  runTask(store.write("auth_refresh_token", "fake-refresh-label-first-8e4a"));
  runTask(store.write("auth_refresh_token", "fake-refresh-label-second-8e4b"));

  // Looks at the keyring directly through libsecret rather than through the store. The search
  // matches on this schema name and its one string attribute, "key", so both have to agree with
  // what the store writes.
  SecretSchema* schema = secret_schema_new(schemaName.c_str(), SECRET_SCHEMA_NONE, "key",
                                           SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  GHashTable* attributes = secret_attributes_build(schema, "key", "auth_refresh_token", nullptr);
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  // SECRET_SEARCH_ALL matters: without it the search returns at most one item, and a duplicate
  // left by the second write would go unnoticed.
  GList* items =
      secret_service_search_sync(service, schema, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
  ASSERT_EQ(g_list_length(items), 1u) << "items for one key";
  gchar* label = secret_item_get_label(SECRET_ITEM(items->data));
  // Copied first, because the label belongs to the caller and is freed on the next line.
  const std::string text = label;
  g_free(label);
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  g_hash_table_unref(attributes);
  secret_schema_unref(schema);
  runTask(store.removeAll());

  EXPECT_NE(text.find("auth_refresh_token"), std::string::npos);
  // This prefix is common to both written texts, so a label left from either write is caught.
  EXPECT_EQ(text.find("fake-refresh-label"), std::string::npos) << "the label holds the text";
}

// Stores a read's result in a variable of the caller, so reads and writes fit in one list of
// Task<void>. The variable is held by reference and must outlive the task.
template <class T>
async::Task<void> keep(async::Task<T> task, T& into) {
  into = co_await std::move(task);
}

// Reads asked for together are answered from one search, yet each sees every write asked for
// before it, and only its own schema's entries.
TEST(LibsecretSecretStoreTest, ReadsAskedForTogetherSeeWhatWasWrittenBeforeThem) {
  if (!sessionBusConfigured()) GTEST_SKIP() << noSessionBusReason;
  LibsecretSecretStore store(testSchemaName());
  LibsecretSecretStore other(testSchemaName() + ".Other");
  runTask(store.write("first", "fake-one"));
  runTask(store.write("second", "fake-two"));
  runTask(other.write("first", "fake-other"));

  // Declared before the list of tasks that refer to them, so they are destroyed after it.
  std::optional<std::string> first, second, secondAfterWrite, missing, otherFirst, firstAgain;
  std::vector<async::Task<void>> operations;
  operations.push_back(keep(store.read("first"), first));
  operations.push_back(keep(store.read("second"), second));
  // Sits between two reads of the same key: the one before it must still give fake-two, the one
  // after it fake-three.
  operations.push_back(store.write("second", "fake-three"));
  operations.push_back(keep(store.read("second"), secondAfterWrite));
  operations.push_back(keep(store.read("missing"), missing));
  // The same key in the other schema, asked for amid the first store's reads: a search shared
  // across schemas would give fake-one here.
  operations.push_back(keep(other.read("first"), otherFirst));
  operations.push_back(keep(store.read("first"), firstAgain));
  runTask(async::whenAll(std::move(operations)));

  EXPECT_EQ(first, "fake-one");
  EXPECT_EQ(second, "fake-two");
  EXPECT_EQ(secondAfterWrite, "fake-three");
  EXPECT_EQ(missing, std::nullopt);
  EXPECT_EQ(otherFirst, "fake-other");
  EXPECT_EQ(firstAgain, "fake-one");
  runTask(store.removeAll());
  runTask(other.removeAll());
}

}  // namespace
}  // namespace pellora::testing
