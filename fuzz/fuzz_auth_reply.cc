// Reads an arbitrary reply body as the identity provider's device authorization reply and as
// its token reply, member by member as AuthRemoteDataSource does, and builds the values it
// builds. Only AuthReplyFormatError may come out: the data source passes nothing else on.
#include "async/date_time.h"
#include "features/auth/data/auth_reply_format_error.h"
#include "features/auth/data/auth_reply_reader.h"
#include "features/auth/domain/auth_tokens.h"
#include "features/auth/domain/device_authorization.h"
#include "http/http_body.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace pellora;

void readDeviceAuthorization(const nlohmann::json& reply, async::DateTime now) {
  std::string deviceCode = requiredText(reply, "device_code");
  std::string userCode = requiredText(reply, "user_code");
  std::string verificationUri = requiredText(reply, "verification_uri");
  std::optional<std::string> complete = optionalText(reply, "verification_uri_complete");
  const std::int64_t expiresIn = requiredSeconds(reply, "expires_in");
  const std::int64_t interval = optionalSeconds(reply, "interval").value_or(5);
  const async::DateTime expiresAt = expiryAfter(now, expiresIn, "expires_in");
  const DeviceAuthorization authorization(std::move(deviceCode), std::move(userCode),
                                          std::move(verificationUri), std::move(complete),
                                          expiresAt, interval);
  (void)authorization.toString();
  (void)authorization.expiresAt().toLocal().toIso8601();
}

void readTokens(const nlohmann::json& reply, async::DateTime now) {
  std::string accessToken = requiredText(reply, "access_token");
  std::string refreshToken = requiredText(reply, "refresh_token");
  std::optional<std::string> idToken = optionalText(reply, "id_token");
  const std::int64_t expiresIn = requiredSeconds(reply, "expires_in");
  const async::DateTime expiresAt = expiryAfter(now, expiresIn, "expires_in");
  const auto tokens = std::make_shared<const AuthTokens>(
      std::move(accessToken), std::move(refreshToken), expiresAt, std::move(idToken));
  // The token store writes the expiry as local time text.
  (void)tokens->expiresAt().toLocal().toIso8601();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const http::HttpBody body =
      http::decodeBody("application/json", std::string(reinterpret_cast<const char*>(data), size));
  // A fixed "now" keeps runs reproducible; 2026-01-01T00:00:00Z.
  const auto now = async::DateTime::fromMicrosecondsSinceEpoch(1767225600LL * 1000000, true);
  try {
    readDeviceAuthorization(replyObject(body), now);
  } catch (const AuthReplyFormatError&) {
  }
  try {
    readTokens(replyObject(body), now);
  } catch (const AuthReplyFormatError&) {
  }
  return 0;
}
