/*
 * Keeps the realm's state: device sign-ins waiting for a decision, and the tokens issued from
 * them. authorizeDevice() creates a grant, decide() approves or denies it by user code, and
 * pollDeviceCode() trades an approved grant for tokens, which refresh() later renews within the
 * same session. grants_ is keyed by device code and deviceCodes_ maps user codes to those keys, so
 * both must change together. Issued tokens are stored under their digests, and changes to them are
 * announced through issuedListener_. Most entry points first call forgetOld(), so lookups run on
 * swept tables.
 */
#include "identity_provider.h"

#include "async/clock.h"
#include "random_text.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <vector>

namespace pellora::devserver {

namespace {

using std::chrono::seconds;

// Client scopes of the realm; anything else is refused like a real realm refuses it.
constexpr std::array<std::string_view, 6> kKnownScopes = {
    "openid", "profile", "email", "roles", "offline_access", "web-origins"};
// What a client gets when it asks for no scope: the realm's default client scopes.
constexpr std::string_view kDefaultScope = "profile email";

// The client's timer and our wall clock are different clocks, and a poll sent right on time may
// reach us a hair early by the wall clock; that is no reason for slow_down.
constexpr std::chrono::milliseconds kPollTolerance{200};

// An expired access token is still recognised for this long, so a refused CONNECT can say
// "expired" rather than "unknown".
constexpr seconds kExpiredAccessTokenMemory{3600};

OAuthError invalidClient() {
  return {401, "invalid_client", "Invalid client or Invalid client credentials"};
}

std::int64_t epochSeconds(const async::DateTime& at) {
  // Integer division drops the fraction: 1,700,000,000,900,000 microseconds become 1,700,000,000
  // seconds.
  return at.microsecondsSinceEpoch() / 1'000'000;
}

// The requested scope with duplicates removed, or nothing when it names an unknown scope.
std::optional<std::string> grantedScope(std::string_view requested, std::string& unknown) {
  std::vector<std::string> scopes;
  std::size_t at = 0;
  while (at < requested.size()) {
    // find gives npos after the last word, and min turns that into the end of the text. The next
    // start then lies past the end and the loop stops. Double blanks give empty words, which are
    // skipped.
    const std::size_t end = std::min(requested.find(' ', at), requested.size());
    const std::string scope(requested.substr(at, end - at));
    at = end + 1;
    if (scope.empty()) continue;
    if (std::find(kKnownScopes.begin(), kKnownScopes.end(), scope) == kKnownScopes.end()) {
      // Set only on failure, and only to the first unknown scope, for the error text.
      unknown = scope;
      return std::nullopt;
    }
    if (std::find(scopes.begin(), scopes.end(), scope) == scopes.end()) scopes.push_back(scope);
  }
  if (scopes.empty()) return std::string(kDefaultScope);
  std::string joined;
  // First mentions keep their order: "openid email openid" becomes "openid email".
  for (const auto& scope : scopes) joined += (joined.empty() ? "" : " ") + scope;
  return joined;
}

bool hasScope(std::string_view scopes, std::string_view wanted) {
  std::size_t at = 0;
  while (at <= scopes.size()) {
    const std::size_t end = std::min(scopes.find(' ', at), scopes.size());
    // Compares whole words, so a longer scope that merely contains the wanted one does not match.
    if (scopes.substr(at, end - at) == wanted) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

IdentityProvider::IdentityProvider(IdentitySettings settings, const Faults& faults)
    : settings_(std::move(settings)), faults_(faults) {}

// Brings typed codes to the form used as key in deviceCodes_: "abcd efgh" and "ABCDEFGH" both
// become "ABCD-EFGH". Blanks and dashes may stand anywhere. A digit or other sign, or a count
// other than eight letters, gives nothing.
std::optional<std::string> IdentityProvider::normalizeUserCode(std::string_view typed) {
  std::string letters;
  for (const char c : typed) {
    if (c == '-' || c == ' ') continue;
    // The cast is needed because the character functions are undefined for negative values, which
    // a plain char can hold.
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (letters.size() != 8) return std::nullopt;
  return letters.substr(0, 4) + "-" + letters.substr(4);
}

void IdentityProvider::tell(std::string_view line) const {
  if (observer_) observer_(line);
}

// Call this only after issued_ has been updated, so that a listener reading the tokens finds the
// new state.
void IdentityProvider::issuedChanged() const {
  if (issuedListener_) issuedListener_();
}

std::string IdentityProvider::tokenDigest(std::string_view token) {
  // The length is passed because a string_view need not end in a NUL. The result is hexadecimal
  // text allocated by GLib, copied and then released with g_free.
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, token.data(),
                                                static_cast<gssize>(token.size()));
  std::string text(digest);
  g_free(digest);
  return text;
}

void IdentityProvider::forgetOld() {
  const auto now = async::clock().now();
  for (auto it = grants_.begin(); it != grants_.end();) {
    // Expired grants stay for kExpiredCodeMemory so that a late poll hears "expired_token" instead
    // of "invalid_grant". The user code is erased first, because its text lives in the grant.
    if (now.isAfter(it->second.expiresAt + kExpiredCodeMemory)) {
      deviceCodes_.erase(it->second.userCode);
      it = grants_.erase(it);
    } else {
      ++it;
    }
  }
  // Refresh tokens go as soon as they expire, access tokens an hour later: one with a 300 second
  // lifetime disappears 3900 seconds after issue. The listener hears only of token removals;
  // dropped grants do not count.
  const auto forgotten =
      std::erase_if(issued_.refreshTokens,
                    [&](const auto& entry) { return now.isAfter(entry.second.expiresAt); }) +
      std::erase_if(issued_.accessTokens, [&](const auto& entry) {
        return now.isAfter(entry.second.expiresAt + kExpiredAccessTokenMemory);
      });
  if (forgotten > 0) issuedChanged();
}

std::variant<DeviceGrant, OAuthError> IdentityProvider::authorizeDevice(std::string_view clientId,
                                                                        std::string_view scope) {
  forgetOld();
  if (clientId != settings_.clientId) return invalidClient();
  std::string unknown;
  const auto granted = grantedScope(scope, unknown);
  if (!granted) return OAuthError{400, "invalid_scope", "Invalid scopes: " + unknown};

  // Drawn again while the code is in use, since a second entry would redirect the first board's
  // user code to another grant.
  std::string userCode = randomUserCode();
  while (deviceCodes_.contains(userCode)) userCode = randomUserCode();
  std::string deviceCode = randomToken(32);
  const auto now = async::clock().now();
  // The last poll starts at the time of issue, so the first poll has to wait a full interval too.
  // With autoApprove the grant begins approved, and the first poll that is on time gets the
  // tokens.
  grants_[deviceCode] = PendingGrant{
      userCode,
      *granted,
      now + settings_.codeLifetime,
      settings_.pollInterval,
      now,
      settings_.autoApprove ? GrantState::approved : GrantState::pending,
  };
  deviceCodes_[userCode] = deviceCode;
  tell(settings_.autoApprove ? "sign-in requested (approved automatically)"
                             : "sign-in requested: waiting for approval on the page");
  return DeviceGrant{std::move(deviceCode), std::move(userCode), settings_.codeLifetime,
                     settings_.pollInterval};
}

std::variant<TokenSet, OAuthError> IdentityProvider::pollDeviceCode(std::string_view clientId,
                                                                    std::string_view deviceCode) {
  forgetOld();
  if (clientId != settings_.clientId) return invalidClient();
  const auto found = grants_.find(deviceCode);
  if (found == grants_.end()) return OAuthError{400, "invalid_grant", "Device code not valid"};
  PendingGrant& grant = found->second;
  const auto now = async::clock().now();
  if (now.isAfter(grant.expiresAt)) {
    return OAuthError{400, "expired_token", "Device code is expired"};
  }
  // With an interval of 5 seconds, a poll after 4.7 gives 4.9 and is too early, while one after
  // 4.85 gives 5.05 and passes.
  const bool tooEarly = (now - grant.lastPoll) + kPollTolerance < grant.interval;
  // Early polls count as well, so each one restarts the wait, and the longer interval set below
  // stays for the rest of the grant. Pacing is judged before the state, so even an approved grant
  // answers slow_down to a hasty client.
  grant.lastPoll = now;
  if (tooEarly) {
    grant.interval += kSlowDownStep;
    return OAuthError{400, "slow_down", "Slow down"};
  }
  switch (grant.state) {
    case GrantState::pending:
      return OAuthError{400, "authorization_pending", "The authorization request is still pending"};
    case GrantState::denied:
      // The denial is reported once; with the grant gone, a further poll gets invalid_grant.
      deviceCodes_.erase(grant.userCode);
      grants_.erase(found);
      return OAuthError{400, "access_denied", "The end user denied the authorization request"};
    case GrantState::approved:
      break;
  }
  // Copied before the erase destroys the grant. Removing it makes the device code good for one
  // exchange only, and the new random session id ties together the tokens that follow from this
  // sign-in.
  const std::string scope = grant.scope;
  deviceCodes_.erase(grant.userCode);
  grants_.erase(found);
  tell("sign-in complete: tokens issued");
  return issueTokens(randomToken(16), scope);
}

std::variant<TokenSet, OAuthError> IdentityProvider::refresh(std::string_view clientId,
                                                             std::string_view refreshToken) {
  forgetOld();
  if (clientId != settings_.clientId) return invalidClient();
  if (faults_.refuseRenewals) {
    // The token is left as it was: switching the fault off lets the same one renew again.
    tell("refresh refused: renewals are refused (fault)");
    return OAuthError{400, "invalid_grant", "Token is not active"};
  }
  // No expiry check is needed after this lookup, because forgetOld() has just removed expired
  // refresh tokens; they are reported as unknown.
  const auto found = issued_.refreshTokens.find(tokenDigest(refreshToken));
  if (found == issued_.refreshTokens.end()) {
    tell("refresh refused: unknown or expired refresh token");
    return OAuthError{400, "invalid_grant", "Invalid refresh token"};
  }
  // Tested before the used mark, so a spent token of an ended session is reported as ended.
  if (found->second.ended) {
    tell("refresh refused: the session was ended");
    return OAuthError{400, "invalid_grant", "Session not active"};
  }
  if (found->second.used) {
    tell("refresh refused: a refresh token that was already used");
    return OAuthError{400, "invalid_grant", "Maximum allowed refresh token reuse exceeded"};
  }
  // Marked instead of erased, so that a second use can be told from an unknown token until it
  // expires. The access token issued earlier is left alone and stays valid until its own expiry.
  found->second.used = true;
  // issueTokens() adds to the map that holds this entry, so it is given copies and not references
  // into it.
  const std::string sessionId = found->second.sessionId;
  const std::string scope = found->second.scope;
  tell("tokens refreshed");
  return issueTokens(sessionId, scope);
}

// Makes a new access and refresh token for a session and records both by digest. The refresh
// lifetime counts from now, so every renewal extends the session. The caller must have marked or
// removed whatever was traded in, because the listener is called from here.
TokenSet IdentityProvider::issueTokens(const std::string& sessionId, const std::string& scope) {
  const auto now = async::clock().now();
  const auto accessExpiry = now + settings_.tokenLifetime;
  const auto refreshExpiry = now + settings_.refreshTokenLifetime;
  TokenSet tokens;
  tokens.accessToken = jwtShaped("Bearer", "account", sessionId, accessExpiry, scope);
  tokens.expiresIn = settings_.tokenLifetime;
  tokens.refreshToken = jwtShaped("Refresh", settings_.issuer, sessionId, refreshExpiry, scope);
  tokens.refreshExpiresIn = settings_.refreshTokenLifetime;
  if (hasScope(scope, "openid")) {
    // The ID token shares the access token's expiry but is not recorded in issued_, so
    // checkAccessToken() would not recognise it.
    tokens.idToken = jwtShaped("ID", settings_.clientId, sessionId, accessExpiry, scope);
  }
  tokens.sessionState = sessionId;
  tokens.scope = scope;
  issued_.accessTokens[tokenDigest(tokens.accessToken)] = {sessionId, accessExpiry};
  issued_.refreshTokens[tokenDigest(tokens.refreshToken)] = {sessionId, scope, refreshExpiry};
  // Also covers the refresh token a refresh has just marked used.
  issuedChanged();
  return tokens;
}

// Shaped like the realm's JWTs (three base64url parts, the usual claims, similar length), so the
// board stores and sends what it will meet in production. They are recognised by lookup; the
// signature part is random bytes and means nothing.
std::string IdentityProvider::jwtShaped(std::string_view type, std::string_view audience,
                                        const std::string& sessionId, async::DateTime expiresAt,
                                        const std::string& scope) const {
  const auto now = async::clock().now();
  const nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}, {"kid", "devserver"}};
  // The random jti and last part keep two tokens apart even when they are issued in the same
  // second for the same session; equal tokens would share a digest and overwrite each other's
  // entry. The exp claim is informative only: checks here use the expiry stored in issued_.
  const nlohmann::ordered_json claims = {
      {"exp", epochSeconds(expiresAt)},
      {"iat", epochSeconds(now)},
      {"jti", randomToken(16)},
      {"iss", settings_.issuer},
      {"aud", audience},
      {"sub", "device-board-1004"},
      {"typ", type},
      {"azp", settings_.clientId},
      {"sid", sessionId},
      {"scope", scope},
  };
  return base64Url(header.dump()) + "." + base64Url(claims.dump()) + "." + randomToken(32);
}

IdentityProvider::DecisionOutcome IdentityProvider::decide(std::string_view userCode,
                                                           Decision decision) {
  forgetOld();
  const auto code = normalizeUserCode(userCode);
  // An unreadable code is treated like one that is not on record. When the lookup succeeds, at()
  // below finds its grant, because the two maps gain and lose entries together.
  const auto deviceCode = code ? deviceCodes_.find(*code) : deviceCodes_.end();
  if (deviceCode == deviceCodes_.end()) return DecisionOutcome::unknownCode;
  PendingGrant& grant = grants_.at(deviceCode->second);
  if (async::clock().now().isAfter(grant.expiresAt)) return DecisionOutcome::expired;
  // A decision is final, so a second click on the page cannot turn a denial into an approval.
  // Grants approved automatically also end here.
  if (grant.state != GrantState::pending) return DecisionOutcome::alreadyDecided;
  // Only the state changes; the board learns of it at its next poll, which also removes the grant.
  grant.state = decision == Decision::approve ? GrantState::approved : GrantState::denied;
  tell(decision == Decision::approve ? "sign-in approved on the page"
                                     : "sign-in denied on the page");
  return DecisionOutcome::done;
}

// Looks up a request without sweeping or changing anything, so an old code reads as expired until
// another call forgets it. Once a poll has collected the outcome, the code is unknown.
IdentityProvider::RequestState IdentityProvider::stateOf(std::string_view userCode) const {
  const auto code = normalizeUserCode(userCode);
  const auto deviceCode = code ? deviceCodes_.find(*code) : deviceCodes_.end();
  if (deviceCode == deviceCodes_.end()) return RequestState::unknown;
  const PendingGrant& grant = grants_.at(deviceCode->second);
  if (async::clock().now().isAfter(grant.expiresAt)) return RequestState::expired;
  switch (grant.state) {
    case GrantState::pending:
      return RequestState::pending;
    case GrantState::approved:
      return RequestState::approved;
    case GrantState::denied:
      return RequestState::denied;
  }
  return RequestState::unknown;
}

IdentityProvider::AccessTokenCheck IdentityProvider::checkAccessToken(
    std::string_view token) const {
  const auto found = issued_.accessTokens.find(tokenDigest(token));
  if (found == issued_.accessTokens.end()) return {};
  const auto& access = found->second;
  // Ended is tested before expired, so a token of an ended session keeps that answer after its
  // lifetime has passed too.
  if (access.ended) return {AccessTokenState::ended, access.sessionId};
  if (async::clock().now().isAfter(access.expiresAt)) {
    return {AccessTokenState::expired, access.sessionId};
  }
  return {AccessTokenState::valid, access.sessionId};
}

// There is no list of sessions: they are derived from the stored tokens, so a session disappears
// once its last token is forgotten. The map merges the tokens of one session and returns the ids
// in sorted order.
std::vector<IdentityProvider::Session> IdentityProvider::sessions() {
  forgetOld();
  std::map<std::string, bool> ended;
  const auto note = [&](const auto& tokens) {
    for (const auto& [digest, token] : tokens) {
      // A token without a session id cannot be listed, though it can still be used.
      if (token.sessionId.empty()) continue;
      // A session is ended once any of its tokens is: ending marks them all at once.
      ended[token.sessionId] = ended[token.sessionId] || token.ended;
    }
  };
  note(issued_.refreshTokens);
  note(issued_.accessTokens);
  std::vector<Session> list;
  for (const auto& [id, isEnded] : ended) list.push_back({id, isEnded});
  return list;
}

// Marks tokens as ended instead of erasing them, so later use is answered as an ended session and
// not as an unknown token. No id means every session. Sign-ins still waiting for approval are not
// touched.
std::vector<std::string> IdentityProvider::endSessions(std::optional<std::string_view> id) {
  forgetOld();
  std::set<std::string> matched;
  bool changed = false;
  const auto end = [&](auto& tokens) {
    for (auto& [digest, token] : tokens) {
      // Tokens restored from an older file have no session; ending every session ends them too.
      if (id && token.sessionId != *id) continue;
      // The set holds each id once, although a session usually has several tokens. Sessions that
      // had already ended are returned as well.
      if (!token.sessionId.empty()) matched.insert(token.sessionId);
      // Read before the mark is set on the next line; otherwise no change would ever be noticed.
      // Ending the same session twice therefore neither logs nor calls the listener again.
      changed = changed || !token.ended;
      token.ended = true;
    }
  };
  end(issued_.refreshTokens);
  end(issued_.accessTokens);
  if (changed) {
    tell(id ? "session ended through the control API"
            : "every session ended through the control API");
    issuedChanged();
  }
  return {matched.begin(), matched.end()};
}

}  // namespace pellora::devserver
