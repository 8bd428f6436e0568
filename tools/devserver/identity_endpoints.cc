/*
 * Translates between HTTP and IdentityProvider for the device authorization and token requests. A
 * request first passes readForm(), which yields either a map of unique parameters or the error to
 * send. The handler then calls the provider, whose variant result is written as a JSON success or
 * as an OAuth error. Nothing is remembered here between requests: codes, tokens and sessions
 * belong to the provider.
 */
#include "identity_endpoints.h"

#include "async/gobject_ptr.h"
#include "form_decoding.h"
#include "http_replies.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <map>
#include <variant>

namespace pellora::devserver {

namespace {

using Json = nlohmann::ordered_json;
using Form = std::map<std::string, std::string, std::less<>>;

void replyOAuthError(SoupServerMessage* message, const OAuthError& error) {
  replyJson(message, error.status,
            {{"error", error.error}, {"error_description", error.description}});
}

// The form of an OAuth request, or the error the realm answers instead: OAuth requests are
// POSTed forms, and a parameter may not appear twice (RFC 6749, section 3.1).
std::variant<Form, OAuthError> readForm(SoupServerMessage* message) {
  if (requestMethod(message) != "POST") {
    // A 405 reply has to name the methods that are allowed, so the header is set before the error
    // is returned.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow",
                                 "POST");
    return OAuthError{405, "invalid_request", "HTTP method not allowed"};
  }
  if (!requestHasMediaType(message, "application/x-www-form-urlencoded")) {
    return OAuthError{400, "invalid_request",
                      "Content-Type must be application/x-www-form-urlencoded"};
  }
  const auto fields = formDecode(requestBody(message));
  if (!fields) return OAuthError{400, "invalid_request", "Malformed form body"};
  Form form;
  for (const auto& [name, value] : *fields) {
    // emplace leaves an existing entry alone and reports false, so a repeated name is refused even
    // when both values are equal, as in "scope=email&scope=email".
    if (!form.emplace(name, value).second) {
      return OAuthError{400, "invalid_request", "Duplicated parameter: " + name};
    }
  }
  return form;
}

// An absent parameter and an empty one both come back as an empty string, so callers treat
// "device_code=" like a missing device_code. The map's std::less<> allows the lookup by
// string_view without building a key.
std::string field(const Form& form, std::string_view name) {
  const auto found = form.find(name);
  return found == form.end() ? std::string() : found->second;
}

void replyTokens(SoupServerMessage* message, const TokenSet& tokens) {
  Json body = {
      {"access_token", tokens.accessToken},
      {"expires_in", tokens.expiresIn.count()},
      {"refresh_expires_in", tokens.refreshExpiresIn.count()},
      {"refresh_token", tokens.refreshToken},
      {"token_type", "Bearer"},
  };
  // Present only when the provider made an ID token, which it does for a scope that includes
  // openid. The JSON type keeps insertion order, so the place of this line fixes where the member
  // appears.
  if (tokens.idToken) body["id_token"] = *tokens.idToken;
  body["not-before-policy"] = 0;
  body["session_state"] = tokens.sessionState;
  body["scope"] = tokens.scope;
  replyJson(message, 200, body);
}

void replyTokensOrError(SoupServerMessage* message,
                        const std::variant<TokenSet, OAuthError>& outcome) {
  if (const auto* tokens = std::get_if<TokenSet>(&outcome)) {
    replyTokens(message, *tokens);
  } else {
    replyOAuthError(message, std::get<OAuthError>(outcome));
  }
}

}  // namespace

IdentityEndpoints::IdentityEndpoints(IdentityProvider& provider, std::string verificationUrl)
    : provider_(provider), verificationUrl_(std::move(verificationUrl)) {}

void IdentityEndpoints::deviceAuthorization(SoupServerMessage* message) {
  const auto form = readForm(message);
  if (const auto* error = std::get_if<OAuthError>(&form)) return replyOAuthError(message, *error);
  const Form& fields = std::get<Form>(form);
  // client_id is not checked for presence here: a missing one reaches the provider as an empty
  // string and is compared with the configured client like any other.
  const auto outcome =
      provider_.authorizeDevice(field(fields, "client_id"), field(fields, "scope"));
  if (const auto* error = std::get_if<OAuthError>(&outcome)) {
    return replyOAuthError(message, *error);
  }
  const auto& grant = std::get<DeviceGrant>(outcome);
  // The code goes into a query string, so reserved characters are escaped. GLib allocates the
  // result and GCharPtr owns it. The address is joined with "?user_code=", so verificationUrl_
  // must not carry a query of its own.
  async::GCharPtr escapedCode(g_uri_escape_string(grant.userCode.c_str(), nullptr, FALSE));
  replyJson(message, 200,
            {
                {"device_code", grant.deviceCode},
                {"user_code", grant.userCode},
                {"verification_uri", verificationUrl_},
                {"verification_uri_complete",
                 verificationUrl_ + "?user_code=" + std::string(escapedCode.get())},
                {"expires_in", grant.expiresIn.count()},
                {"interval", grant.interval.count()},
            });
}

void IdentityEndpoints::token(SoupServerMessage* message) {
  // Token replies must not be cached anywhere (RFC 6749, section 5.1); errors neither.
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // Set before the form is read, so that every return below, errors included, carries both
  // headers.
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "Pragma", "no-cache");

  const auto form = readForm(message);
  if (const auto* error = std::get_if<OAuthError>(&form)) return replyOAuthError(message, *error);
  const Form& fields = std::get<Form>(form);
  const std::string grantType = field(fields, "grant_type");
  const std::string clientId = field(fields, "client_id");
  if (grantType == "urn:ietf:params:oauth:grant-type:device_code") {
    const std::string deviceCode = field(fields, "device_code");
    // Caught here so that a missing code is answered with invalid_request; the provider would look
    // it up and report invalid_grant, as for an unknown code. This also comes before the
    // provider's client check, so a request wrong in both ways hears about the parameter.
    if (deviceCode.empty()) {
      return replyOAuthError(message, {400, "invalid_request", "Missing parameter: device_code"});
    }
    return replyTokensOrError(message, provider_.pollDeviceCode(clientId, deviceCode));
  }
  if (grantType == "refresh_token") {
    const std::string refreshToken = field(fields, "refresh_token");
    if (refreshToken.empty()) {
      return replyOAuthError(message, {400, "invalid_request", "Missing parameter: refresh_token"});
    }
    return replyTokensOrError(message, provider_.refresh(clientId, refreshToken));
  }
  // Tested after the two known grants to tell a missing grant_type (invalid_request) from one the
  // realm does not offer (unsupported_grant_type).
  if (grantType.empty()) {
    return replyOAuthError(message, {400, "invalid_request", "Missing form parameter: grant_type"});
  }
  replyOAuthError(message, {400, "unsupported_grant_type", "Unsupported grant_type"});
}

}  // namespace pellora::devserver
