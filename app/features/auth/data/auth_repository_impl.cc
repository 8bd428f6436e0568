#include "features/auth/data/auth_repository_impl.h"

#include "async/when_all.h"
#include "features/auth/domain/auth_exceptions.h"
#include "http/http_error.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellora {

AuthRepositoryImpl::AuthRepositoryImpl(std::shared_ptr<AuthRemoteDataSource> remoteDataSource,
                                       std::shared_ptr<SecureStorageService> storage)
    : remoteDataSource_(std::move(remoteDataSource)), storage_(std::move(storage)) {}

namespace {

// Awaits `read` and keeps its value in `into`, shared: a read may finish after its restore was
// dropped.
template <class T>
async::Task<void> readInto(async::Task<T> read, std::shared_ptr<T> into) {
  *into = co_await std::move(read);
}

}  // namespace

async::Task<void> AuthRepositoryImpl::_persistTokens(AuthTokensPtr tokens) {
  std::vector<async::Task<void>> writes;
  writes.push_back(storage_->writeAccessToken(tokens->accessToken()));
  writes.push_back(storage_->writeRefreshToken(tokens->refreshToken()));
  writes.push_back(storage_->writeExpiry(tokens->expiresAt()));
  // Given no ID token this deletes the entry, so none of an earlier set survives.
  writes.push_back(storage_->writeIdToken(tokens->idToken()));
  co_await async::whenAll(std::move(writes));
}

async::Task<Result<DeviceAuthorization>> AuthRepositoryImpl::requestDeviceAuthorization() {
  const auto dataSource = remoteDataSource_;
  try {
    auto authorization = co_await dataSource->requestDeviceCode();
    co_return Result<DeviceAuthorization>::success(std::move(authorization));
  } catch (const http::HttpClientError&) {
    co_return Result<DeviceAuthorization>::failure(NetworkFailure::make());
  } catch (...) {
    co_return Result<DeviceAuthorization>::failure(UnknownFailure::make());
  }
}

async::Task<Result<AuthTokensPtr>> AuthRepositoryImpl::pollForToken(
    DeviceAuthorization authorization, async::CancellationToken token) {
  const auto self = shared_from_this();
  try {
    auto tokens =
        co_await self->remoteDataSource_->pollToken(std::move(authorization), token.get());
    // A new session from here on: a renewal of the old one must not overwrite it.
    ++self->sessionGeneration_;
    self->signedOut_ = false;
    co_await self->_persistTokens(tokens);
    co_return Result<AuthTokensPtr>::success(std::move(tokens));
  } catch (const DeviceCodeExpiredException&) {
    co_return Result<AuthTokensPtr>::failure(DeviceCodeExpiredFailure::instance());
  } catch (const AccessDeniedException&) {
    co_return Result<AuthTokensPtr>::failure(AccessDeniedFailure::instance());
  } catch (const AuthCancelledException&) {
    co_return Result<AuthTokensPtr>::failure(DeviceCodeExpiredFailure::instance());
  } catch (const http::HttpClientError&) {
    co_return Result<AuthTokensPtr>::failure(NetworkFailure::make());
  } catch (...) {
    // A malformed reply, or the store failing after the user approved.
    co_return Result<AuthTokensPtr>::failure(UnknownFailure::make());
  }
}

async::Task<Result<std::optional<AuthTokensPtr>>> AuthRepositoryImpl::getStoredTokens() {
  using Outcome = Result<std::optional<AuthTokensPtr>>;
  const auto self = shared_from_this();
  AuthTokensPtr stored;
  try {
    // All four asked for at once: the keyring answers reads that wait together with one
    // search, and this is on the way to the first frame.
    const auto accessToken = std::make_shared<std::optional<std::string>>();
    const auto refreshToken = std::make_shared<std::optional<std::string>>();
    const auto expiresAt = std::make_shared<std::optional<async::DateTime>>();
    const auto idToken = std::make_shared<std::optional<std::string>>();
    std::vector<async::Task<void>> reads;
    reads.push_back(readInto(self->storage_->readAccessToken(), accessToken));
    reads.push_back(readInto(self->storage_->readRefreshToken(), refreshToken));
    reads.push_back(readInto(self->storage_->readExpiry(), expiresAt));
    reads.push_back(readInto(self->storage_->readIdToken(), idToken));
    co_await async::whenAll(std::move(reads));
    if (!*accessToken || !*refreshToken || !*expiresAt) co_return Outcome::success(std::nullopt);
    stored = std::make_shared<const AuthTokens>(std::move(**accessToken), std::move(**refreshToken),
                                                **expiresAt, std::move(*idToken));
  } catch (...) {
    co_return Outcome::failure(StorageFailure::make());
  }
  if (!stored->isExpired()) co_return Outcome::success(stored);
  const auto renewal = co_await self->_renew(stored->refreshToken());
  if (renewal.tokens) co_return Outcome::success(renewal.tokens);
  if (renewal.sessionEnded) co_return Outcome::failure(TokenRefreshFailure::instance());
  // Often the board starts before the network after a power cut: the refresh token is still
  // good, so the session goes on and the queue channel renews it once it can.
  co_return Outcome::success(stored);
}

async::Task<Result<AuthTokensPtr>> AuthRepositoryImpl::refreshToken(std::string refreshToken) {
  const auto self = shared_from_this();
  const auto renewal = co_await self->_renew(std::move(refreshToken));
  if (!renewal.tokens) co_return Result<AuthTokensPtr>::failure(TokenRefreshFailure::instance());
  co_return Result<AuthTokensPtr>::success(renewal.tokens);
}

async::Task<AuthRepositoryImpl::Renewal> AuthRepositoryImpl::_renew(std::string refreshToken) {
  const auto self = shared_from_this();
  const auto generation = self->sessionGeneration_;
  if (self->signedOut_) co_return Renewal{};
  bool rejected = false;
  try {
    auto tokens = co_await self->remoteDataSource_->refreshToken(std::move(refreshToken));
    if (self->sessionGeneration_ != generation) co_return Renewal{};
    co_await self->_persistTokens(tokens);
    co_return Renewal{std::move(tokens)};
  } catch (const RefreshTokenRejectedException&) {
    rejected = true;
  } catch (...) {
    // Whatever else failed, the stored set stays as it was: it is offered again later.
  }
  // A refusal that outlived its session (a sign-out, a newer sign-in) ends nothing.
  if (!rejected || self->sessionGeneration_ != generation || self->signedOut_) co_return Renewal{};
  co_await self->_endSession();
  co_return Renewal{nullptr, true};
}

async::Task<void> AuthRepositoryImpl::_endSession() {
  const auto self = shared_from_this();
  ++self->sessionGeneration_;
  self->signedOut_ = true;
  try {
    co_await self->storage_->deleteAll();
  } catch (...) {
    // Ended all the same: the provider refuses these tokens, whatever the store kept.
  }
  self->sessionEnded_.add(Unit{});
}

async::Task<Result<Unit>> AuthRepositoryImpl::logout() {
  const auto self = shared_from_this();
  ++self->sessionGeneration_;
  self->signedOut_ = true;
  try {
    co_await self->storage_->deleteAll();
    co_return Result<Unit>::success(Unit{});
  } catch (...) {
    co_return Result<Unit>::failure(StorageFailure::make());
  }
}

}  // namespace pellora
