#pragma once

#include "async/task.h"
#include "core/config/app_config.h"
#include "features/auth/domain/auth_tokens.h"
#include "features/auth/domain/device_authorization.h"
#include "http/http_client.h"

#include <gio/gio.h>
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace pellora {

// The only part that talks to the identity provider: the device authorization grant and the
// refresh-token grant, as a public client (no secret, no Authorization header).
//
// Errors are thrown, never turned into values here: DeviceCodeExpiredException,
// AccessDeniedException and AuthCancelledException for the poll outcomes the protocol names,
// http::HttpClientError for a failed request, AuthReplyFormatError for a malformed reply.
class AuthRemoteDataSource {
 public:
  // The addresses are there for tests, which point them at a local server.
  explicit AuthRemoteDataSource(
      std::shared_ptr<http::HttpClient> client,
      std::string deviceAuthorizationUrl = std::string(AppConfig::deviceAuthorizationUrl),
      std::string tokenUrl = std::string(AppConfig::tokenUrl));

  // One request, not cancellable, no retry.
  async::Task<DeviceAuthorization> requestDeviceCode();

  // Repeats the token request at the authorization's interval until the user approved, the code
  // expired, access was denied or `token` was cancelled. The first request goes out one full
  // interval after the call, never at once.
  async::Task<std::shared_ptr<const AuthTokens>> pollToken(DeviceAuthorization authorization,
                                                           GCancellable* token);

  // One request, not cancellable, no retry. Throws RefreshTokenRejectedException when the
  // provider answers "invalid_grant", the HTTP client's error for every other failure.
  async::Task<std::shared_ptr<const AuthTokens>> refreshToken(std::string refreshToken);

 private:
  // Static, so the coroutines need nothing of the object after their first wait.
  static std::shared_ptr<const AuthTokens> _parseTokens(const nlohmann::json& reply);

  std::shared_ptr<http::HttpClient> client_;
  std::string deviceAuthorizationUrl_;
  std::string tokenUrl_;
};

}  // namespace pellora
