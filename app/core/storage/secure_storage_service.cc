/*
 * Maps the session values onto fixed keys of the secret store, mostly by returning the store's own
 * task, so that its result or error goes straight to whoever awaits it. The expiry alone is
 * converted: it is formatted on writing and parsed by a small coroutine on reading. Each value is
 * written by its own call, so saving a session is not one atomic step.
 */
#include "core/storage/secure_storage_service.h"

#include <utility>

namespace pellora {

namespace {

// Owns the read task it is given, so it needs no reference to the service while waiting.
async::Task<std::optional<async::DateTime>> parseExpiry(
    async::Task<std::optional<std::string>> read) {
  auto text = co_await std::move(read);
  // A text that does not parse means "no stored session", never an error.
  if (!text) co_return std::nullopt;
  co_return async::DateTime::parseIso8601(*text);
}

}  // namespace

SecureStorageService::SecureStorageService(std::shared_ptr<secret_store::SecretStore> store)
    : store_(std::move(store)) {}

async::Task<std::optional<std::string>> SecureStorageService::readAccessToken() const {
  return store_->read(std::string(accessTokenKey));
}

async::Task<std::optional<std::string>> SecureStorageService::readRefreshToken() const {
  return store_->read(std::string(refreshTokenKey));
}

async::Task<std::optional<std::string>> SecureStorageService::readIdToken() const {
  return store_->read(std::string(idTokenKey));
}

async::Task<std::optional<async::DateTime>> SecureStorageService::readExpiry() const {
  return parseExpiry(store_->read(std::string(expiryKey)));
}

async::Task<void> SecureStorageService::writeAccessToken(std::string token) const {
  return store_->write(std::string(accessTokenKey), std::move(token));
}

async::Task<void> SecureStorageService::writeRefreshToken(std::string token) const {
  return store_->write(std::string(refreshTokenKey), std::move(token));
}

async::Task<void> SecureStorageService::writeIdToken(std::optional<std::string> token) const {
  // Only none removes the entry; an empty string still counts as a value and is written.
  if (!token) return store_->remove(std::string(idTokenKey));
  return store_->write(std::string(idTokenKey), std::move(*token));
}

async::Task<void> SecureStorageService::writeExpiry(async::DateTime expiry) const {
  // Converted to local before formatting, whatever zone the caller's value is in, so the stored
  // text follows one convention.
  return store_->write(std::string(expiryKey), expiry.toLocal().toIso8601());
}

async::Task<void> SecureStorageService::deleteAll() const {
  return store_->removeAll();
}

}  // namespace pellora
