/*
 * Takes one session through the real keyring: old entries are cleared, a token set is stored by
 * writes that overlap, each value is read back, and everything is deleted again. It needs a
 * session bus and is skipped without one.
 */
#include "core/storage/secure_storage_service.h"

#include "platform/secret_store/keyring_test_env.h"
#include "platform/secret_store/secret_assertions.h"
#include "run_task.h"
#include "secret_store/libsecret_secret_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace pellora {
namespace {

using async::DateTime;
using testing::runTask;
using testing::runUntil;
using testing::sameSecret;
using namespace std::chrono_literals;

// One pass over the real keyring, the way the sign-in repository uses the store.
TEST(SecureStorageServiceKeyringTest, KeepsAndClearsASessionInTheDesktopKeyring) {
  if (!testing::sessionBusConfigured()) GTEST_SKIP() << testing::noSessionBusReason;
  auto store = std::make_shared<secret_store::LibsecretSecretStore>(testing::testSchemaName());
  // The keyring outlives the process, so a run that stopped early may have left entries behind.
  runTask(store->removeAll());
  const SecureStorageService service(store);
  const DateTime expiry = DateTime::local(2025, 3, 14, 16, 0, 0, 0) + 300s;
  // Gives the write of no ID token below something to delete.
  runTask(service.writeIdToken("fake-id-earlier-c4"));

  // Started together and awaited together, as a new token set is stored.
  std::vector<async::Task<void>> pending;
  pending.push_back(service.writeAccessToken("fake-access-kr-91"));
  pending.push_back(service.writeRefreshToken("fake-refresh-kr-92"));
  pending.push_back(service.writeExpiry(expiry));
  pending.push_back(service.writeIdToken(std::nullopt));
  // All four are started before any is waited for, so the store has to cope with requests in
  // flight together.
  for (auto& task : pending) task.start();
  ASSERT_TRUE(runUntil(
      [&] { return std::all_of(pending.begin(), pending.end(), [](auto& t) { return t.done(); }); },
      5s));
  // Being done does not mean having succeeded; asking for the result brings out a stored
  // exception.
  for (auto& task : pending) ASSERT_NO_THROW(task.result());

  EXPECT_TRUE(sameSecret(runTask(service.readAccessToken()), "fake-access-kr-91"));
  EXPECT_TRUE(sameSecret(runTask(service.readRefreshToken()), "fake-refresh-kr-92"));
  EXPECT_FALSE(runTask(service.readIdToken()).has_value()) << "the earlier ID token survived";
  // 16:00:00 plus 300 s, kept as local time without a zone suffix.
  EXPECT_EQ(runTask(store->read("auth_expiry")), "2025-03-14T16:05:00.000");
  EXPECT_TRUE(runTask(service.readExpiry()) == expiry);

  runTask(service.deleteAll());
  EXPECT_FALSE(runTask(service.readAccessToken()).has_value());
  EXPECT_FALSE(runTask(service.readRefreshToken()).has_value());
  EXPECT_FALSE(runTask(service.readExpiry()).has_value());
}

}  // namespace
}  // namespace pellora
