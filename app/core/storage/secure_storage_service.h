#pragma once

#include "async/date_time.h"
#include "async/task.h"
#include "secret_store/secret_store.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// The token store: the signed-in session in the desktop's secret store, under four fixed keys.
// It holds nothing but the store; every error of the store reaches the caller as an exception.
// An operation does not need the service once it has been called.
class SecureStorageService {
 public:
  static constexpr std::string_view accessTokenKey = "auth_access_token";
  static constexpr std::string_view refreshTokenKey = "auth_refresh_token";
  static constexpr std::string_view idTokenKey = "auth_id_token";
  static constexpr std::string_view expiryKey = "auth_expiry";

  explicit SecureStorageService(std::shared_ptr<secret_store::SecretStore> store);

  async::Task<std::optional<std::string>> readAccessToken() const;
  async::Task<std::optional<std::string>> readRefreshToken() const;
  async::Task<std::optional<std::string>> readIdToken() const;
  // None when the entry is missing or its text is not an ISO 8601 date-time.
  async::Task<std::optional<async::DateTime>> readExpiry() const;

  async::Task<void> writeAccessToken(std::string token) const;
  async::Task<void> writeRefreshToken(std::string token) const;
  // None deletes the entry, so no ID token of an earlier session survives.
  async::Task<void> writeIdToken(std::optional<std::string> token) const;
  // Written as local time without zone, e.g. "2025-03-14T16:05:09.120".
  async::Task<void> writeExpiry(async::DateTime expiry) const;

  // Removes every entry of the program's store, these four and any other.
  async::Task<void> deleteAll() const;

 private:
  std::shared_ptr<secret_store::SecretStore> store_;
};

}  // namespace pellora
