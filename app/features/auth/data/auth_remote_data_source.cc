/*
 * Runs the OAuth device flow and token renewal as form posts to the identity provider. A device
 * code is requested first, pollToken then repeats the token request until the provider decides,
 * and refreshToken later trades a refresh token for a new set. Replies pass through the typed
 * readers, and both token paths end in _parseTokens, which turns a lifetime in seconds into a
 * moment on the local clock. Error codes in failed replies are translated into domain exceptions,
 * and other HTTP errors travel on unchanged.
 */
#include "features/auth/data/auth_remote_data_source.h"

#include "async/clock.h"
#include "async/glib_error.h"
#include "async/gobject_ptr.h"
#include "async/sleep.h"
#include "features/auth/data/auth_reply_reader.h"
#include "features/auth/domain/auth_exceptions.h"
#include "http/http_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <utility>

namespace pellora {

namespace {

// The grant type that RFC 8628 registers for the device flow; it is a protocol identifier, not an
// address to fetch.
constexpr const char* kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";

std::string clientId() {
  return std::string(AppConfig::oauthClientId);
}

// The error code of the token endpoint (RFC 8628 section 3.5), when the reply carries one.
std::optional<std::string> oauthErrorCode(const http::HttpClientError& error) {
  // A missing body, a body that is no JSON object, and an "error" member that is absent or not a
  // string all give no value. An empty optional equals none of the codes the callers compare with,
  // so such an error is rethrown as it came.
  if (!error.body()) return std::nullopt;
  const nlohmann::json* reply = error.body()->jsonObject();
  if (!reply) return std::nullopt;
  const auto code = reply->find("error");
  if (code == reply->end() || !code->is_string()) return std::nullopt;
  return code->get<std::string>();
}

// A wait of `seconds`, never negative, and cut to ten years so the clock's arithmetic stays in
// range whatever interval the provider named; no device code lives that long.
async::Duration waitFor(std::int64_t seconds) {
  // Leap-year length for every year makes this an upper bound, 316,224,000 seconds. A provider's
  // -5 becomes 0, a wait of no length.
  constexpr std::int64_t tenYears = std::int64_t{10} * 366 * 24 * 60 * 60;
  return std::chrono::seconds(std::clamp<std::int64_t>(seconds, 0, tenYears));
}

std::int64_t slowedDown(std::int64_t seconds) {
  const std::int64_t step = AppConfig::devicePollSlowDownStep.count();
  // The limit is tested before adding because signed overflow is undefined; an interval too close
  // to the maximum simply stays as it is.
  return seconds > std::numeric_limits<std::int64_t>::max() - step ? seconds : seconds + step;
}

// A null token means the caller offered no way to cancel, and counts as not cancelled.
bool isCancelled(GCancellable* token) {
  return token && g_cancellable_is_cancelled(token);
}

}  // namespace

AuthRemoteDataSource::AuthRemoteDataSource(std::shared_ptr<http::HttpClient> client,
                                           std::string deviceAuthorizationUrl, std::string tokenUrl)
    : client_(std::move(client)),
      deviceAuthorizationUrl_(std::move(deviceAuthorizationUrl)),
      tokenUrl_(std::move(tokenUrl)) {}

async::Task<DeviceAuthorization> AuthRemoteDataSource::requestDeviceCode() {
  // Copied into the frame: nothing below touches the data source after the first wait.
  auto client = client_;
  http::FormFields fields{{"client_id", clientId()}, {"scope", std::string(AppConfig::oauthScope)}};
  http::HttpResponse response =
      co_await client->postForm(deviceAuthorizationUrl_, std::move(fields), nullptr);

  // This reference comes out of response.body, so response has to stay alive and unmoved until the
  // last member is read.
  const nlohmann::json& reply = replyObject(response.body);
  std::string deviceCode = requiredText(reply, "device_code");
  std::string userCode = requiredText(reply, "user_code");
  std::string verificationUri = requiredText(reply, "verification_uri");
  std::optional<std::string> verificationUriComplete =
      optionalText(reply, "verification_uri_complete");
  const std::int64_t expiresIn = requiredSeconds(reply, "expires_in");
  // The default covers an absent or null interval only; one of the wrong type still throws. Zero
  // and negative values are kept here and become a zero wait in waitFor.
  const std::int64_t interval =
      optionalSeconds(reply, "interval").value_or(AppConfig::devicePollDefaultInterval.count());
  // The clock is read after the reply has arrived, so the lifetime counts from receipt and not
  // from the sending of the request.
  const async::DateTime expiresAt = expiryAfter(async::clock().now(), expiresIn, "expires_in");
  co_return DeviceAuthorization(std::move(deviceCode), std::move(userCode),
                                std::move(verificationUri), std::move(verificationUriComplete),
                                expiresAt, interval);
}

async::Task<std::shared_ptr<const AuthTokens>> AuthRemoteDataSource::pollToken(
    DeviceAuthorization authorization, GCancellable* token) {
  auto client = client_;
  const std::string url = tokenUrl_;
  // Holds a reference of its own, because the loop uses the token again after each wait, when the
  // caller may have released it.
  auto tokenRef = async::retain(token);
  // Sent again in every round, so these fields are never moved into a request.
  const http::FormFields fields{{"grant_type", kDeviceCodeGrant},
                                {"client_id", clientId()},
                                {"device_code", authorization.deviceCode()}};
  // Only this poll changes its interval; the authorization stays as it was.
  std::int64_t intervalSeconds = authorization.intervalSeconds();

  for (;;) {
    // Checked before the wait, not after it: with an interval of 5 s and expiry at 600 s, a check
    // at 598 s passes and the request leaves at 603 s. The provider's answer then decides.
    if (async::clock().now().isAfter(authorization.expiresAt())) {
      throw DeviceCodeExpiredException();
    }
    try {
      co_await async::sleep(waitFor(intervalSeconds), tokenRef.get());
    } catch (const async::GlibError&) {
      // The only error of a sleep is its cancellation, answered just below.
    }
    // Placed between wait and request, so a cancelled poll sends nothing more.
    if (isCancelled(tokenRef.get())) throw AuthCancelledException();

    // The handler below only adjusts the interval or throws. C++ allows no co_await inside a
    // handler, so the next wait happens at the top of the loop. A malformed success reply is not
    // an HTTP error and ends the poll.
    try {
      http::HttpResponse response = co_await client->postForm(url, fields, tokenRef.get());
      co_return _parseTokens(replyObject(response.body));
    } catch (const http::HttpClientError& error) {
      if (error.kind() == http::HttpClientError::Kind::cancelled) throw AuthCancelledException();
      const std::optional<std::string> code = oauthErrorCode(error);
      if (code == "expired_token") throw DeviceCodeExpiredException();
      if (code == "access_denied") throw AccessDeniedException();
      if (code == "slow_down") {
        // The longer interval holds for all later rounds, and repeated requests to slow down add
        // up.
        intervalSeconds = slowedDown(intervalSeconds);
      } else if (code != "authorization_pending") {
        // Also reached when the reply carries no code at all, so a failed connection ends the poll
        // with its own error.
        throw;
      }
    }
  }
}

async::Task<std::shared_ptr<const AuthTokens>> AuthRemoteDataSource::refreshToken(
    std::string refreshToken) {
  auto client = client_;
  http::FormFields fields{{"grant_type", "refresh_token"},
                          {"client_id", clientId()},
                          {"refresh_token", std::move(refreshToken)}};
  // Declared outside the try block so that the reply outlives it and is parsed after the handler.
  std::optional<http::HttpResponse> response;
  try {
    auto reply = co_await client->postForm(tokenUrl_, std::move(fields), nullptr);
    response = std::move(reply);
  } catch (const http::HttpClientError& error) {
    // Only this code says the token is dead; any other error, or a reply that is not JSON, may
    // pass (a proxy's page, a provider restarting) and is left to the caller's retry.
    const bool clientError = error.status() && *error.status() >= 400 && *error.status() < 500;
    // Both conditions must hold: a 400 with "invalid_grant" means rejection, while a 503 with the
    // same body is rethrown as a plain HTTP error.
    if (clientError && oauthErrorCode(error) == "invalid_grant") {
      throw RefreshTokenRejectedException();
    }
    throw;
  }
  co_return _parseTokens(replyObject(response->body));
}

// Serves sign-in and renewal alike, so a renewal reply must bring a refresh token too; only the ID
// token may be absent.
std::shared_ptr<const AuthTokens> AuthRemoteDataSource::_parseTokens(const nlohmann::json& reply) {
  std::string accessToken = requiredText(reply, "access_token");
  std::string refreshToken = requiredText(reply, "refresh_token");
  std::optional<std::string> idToken = optionalText(reply, "id_token");
  const std::int64_t expiresIn = requiredSeconds(reply, "expires_in");
  const async::DateTime expiresAt = expiryAfter(async::clock().now(), expiresIn, "expires_in");
  return std::make_shared<const AuthTokens>(std::move(accessToken), std::move(refreshToken),
                                            expiresAt, std::move(idToken));
}

}  // namespace pellora
