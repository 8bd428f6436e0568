/*
 * Writes, reads and deletes the board's keyring entries for tests through a SecureStorageService
 * over libsecret. Each call builds its own service and uses runTask to get the result of the
 * asynchronous work. Storing and clearing do not check which keyring they reach, so callers ask
 * inThrowawayKeyring first.
 */
#include "stored_session.h"

#include "core/storage/secure_storage_service.h"
#include "run_task.h"
#include "secret_store/libsecret_secret_store.h"

#include <glib.h>

#include <memory>
#include <string_view>

namespace pellora::testing {

namespace {

SecureStorageService programStorage() {
  // The program's own schema, as the board reads it.
  return SecureStorageService(std::make_shared<secret_store::LibsecretSecretStore>());
}

}  // namespace

// Both conditions must hold: a home such as /tmp/with-keyring.a1/home passes when a session bus
// address is set, while /home/user fails even with one.
bool inThrowawayKeyring() {
  // scripts/with-keyring runs everything with a home of its own, in a with-keyring.* folder.
  return g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr &&
         std::string_view(g_get_home_dir()).find("/with-keyring.") != std::string_view::npos;
}

void storeSession(async::DateTime expiry) {
  const auto storage = programStorage();
  runTask(storage.writeAccessToken("e2e-access-token"));
  runTask(storage.writeRefreshToken("e2e-refresh-token"));
  runTask(storage.writeExpiry(expiry));
}

bool hasStoredEntries() {
  const auto storage = programStorage();
  // Stops at the first entry found, so later ones may not be read.
  return runTask(storage.readAccessToken()).has_value() ||
         runTask(storage.readRefreshToken()).has_value() ||
         runTask(storage.readIdToken()).has_value() || runTask(storage.readExpiry()).has_value();
}

std::optional<async::DateTime> storedExpiry() {
  return runTask(programStorage().readExpiry());
}

void clearStoredSession() {
  runTask(programStorage().deleteAll());
}

}  // namespace pellora::testing
