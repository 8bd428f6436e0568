#pragma once

#include "async/date_time.h"
#include "faults.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellora::devserver {

struct IdentitySettings {
  // The one client the realm knows: a public client, so no secret.
  std::string clientId = "pellora";
  std::chrono::seconds codeLifetime{600};
  std::chrono::seconds pollInterval{5};
  std::chrono::seconds tokenLifetime{300};
  // Sliding: every refresh starts it again, like an idle session timeout.
  std::chrono::seconds refreshTokenLifetime{1800};
  // Requests are approved as they are made, for tests and demos that do not use the page.
  bool autoApprove = false;
  // The realm's address, written into the tokens as their issuer.
  std::string issuer;
};

// An OAuth error reply: HTTP status, the "error" code and a description for people.
struct OAuthError {
  unsigned status = 400;
  std::string error;
  std::string description;
};

struct DeviceGrant {
  std::string deviceCode;
  std::string userCode;
  std::chrono::seconds expiresIn{};
  std::chrono::seconds interval{};
};

// What the realm has to remember across a restart: the tokens it issued. Each is known only by
// the SHA-256 digest of its text (tokenDigest), so neither memory nor the state file holds a
// token a reader could present.
//
// Every token belongs to a session: one sign-in, which renewals carry on, named by the
// session_state the token replies give. A session ended through the control API keeps its tokens
// here, marked, so they are refused as an ended session's rather than as unknown ones.
struct IssuedTokens {
  struct Access {
    // Empty in state files written before access tokens kept their session.
    std::string sessionId;
    async::DateTime expiresAt;
    bool ended = false;
  };
  struct Refresh {
    std::string sessionId;
    std::string scope;
    async::DateTime expiresAt;
    bool used = false;
    bool ended = false;
  };
  std::map<std::string, Access, std::less<>> accessTokens;
  std::map<std::string, Refresh, std::less<>> refreshTokens;
};

struct TokenSet {
  std::string accessToken;
  std::chrono::seconds expiresIn{};
  std::string refreshToken;
  std::chrono::seconds refreshExpiresIn{};
  // Only when the scope asked for "openid".
  std::optional<std::string> idToken;
  std::string sessionState;
  std::string scope;
};

// The realm's side of the device authorization grant (RFC 8628) and of the refresh grant
// (RFC 6749), with the habits of real identity providers: polling faster than the interval is
// answered with slow_down (and the interval grows by 5 s, as the client has to assume), an expired
// code is answered with expired_token only for a while and then forgotten (invalid_grant), a
// device code gives tokens once, and refresh tokens rotate: each works once.
//
// All times come from the installed clock, so tests move through intervals and expiries with a
// virtual one.
class IdentityProvider {
 public:
  enum class Decision { approve, deny };
  enum class DecisionOutcome { done, unknownCode, expired, alreadyDecided };
  enum class RequestState { pending, approved, denied, expired, unknown };
  enum class AccessTokenState { valid, expired, ended, unknown };
  struct AccessTokenCheck {
    AccessTokenState state = AccessTokenState::unknown;
    // The session of a token this realm issued.
    std::string sessionId;
  };
  struct Session {
    std::string id;
    bool ended = false;
  };

  // How long an expired device code is still recognised (expired_token) before it is forgotten.
  static constexpr std::chrono::seconds kExpiredCodeMemory{60};
  // Added to the poll interval for every slow_down.
  static constexpr std::chrono::seconds kSlowDownStep{5};

  // Reads `faults` (refuseRenewals) at every renewal; it must outlive the provider.
  IdentityProvider(IdentitySettings settings, const Faults& faults);

  std::variant<DeviceGrant, OAuthError> authorizeDevice(std::string_view clientId,
                                                        std::string_view scope);
  std::variant<TokenSet, OAuthError> pollDeviceCode(std::string_view clientId,
                                                    std::string_view deviceCode);
  std::variant<TokenSet, OAuthError> refresh(std::string_view clientId,
                                             std::string_view refreshToken);

  // A person's answer on the approval page. `userCode` as typed: letter case, blanks and the
  // dash do not matter.
  DecisionOutcome decide(std::string_view userCode, Decision decision);
  RequestState stateOf(std::string_view userCode) const;

  // Whether `token` is an access token this realm issued, of a session that goes on, and that
  // has not expired.
  AccessTokenCheck checkAccessToken(std::string_view token) const;

  // Every session the realm still remembers tokens of, by id.
  std::vector<Session> sessions();
  // Ends the session `id` (every session when none): its refresh tokens are refused from now on
  // (invalid_grant) and so are its access tokens. Gives the ids of the sessions it ended (an
  // ended one again too); none when `id` is not a session the realm remembers.
  std::vector<std::string> endSessions(std::optional<std::string_view> id);

  // The lower-case hex SHA-256 digest by which a token is remembered.
  static std::string tokenDigest(std::string_view token);

  const IssuedTokens& issuedTokens() const { return issued_; }
  // Replaces what the realm remembers of issued tokens (a restart); pending sign-ins stay.
  void restore(IssuedTokens issued) { issued_ = std::move(issued); }
  // Called after every change of issuedTokens().
  void setIssuedTokensListener(std::function<void()> listener) {
    issuedListener_ = std::move(listener);
  }

  // "XXXX-XXXX" from what a person typed, or nothing when it cannot be a user code.
  static std::optional<std::string> normalizeUserCode(std::string_view typed);

  // Called with a short line for people whenever a sign-in step happens (never with a code or a
  // token).
  void setObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }

 private:
  enum class GrantState { pending, approved, denied };
  struct PendingGrant {
    std::string userCode;
    std::string scope;
    async::DateTime expiresAt;
    async::Duration interval;
    async::DateTime lastPoll;
    GrantState state = GrantState::pending;
  };
  void forgetOld();
  TokenSet issueTokens(const std::string& sessionId, const std::string& scope);
  std::string jwtShaped(std::string_view type, std::string_view audience,
                        const std::string& sessionId, async::DateTime expiresAt,
                        const std::string& scope) const;
  void tell(std::string_view line) const;
  void issuedChanged() const;

  IdentitySettings settings_;
  const Faults& faults_;
  std::function<void(std::string_view)> observer_;
  // By device code, and the device code by user code.
  std::map<std::string, PendingGrant, std::less<>> grants_;
  std::map<std::string, std::string, std::less<>> deviceCodes_;
  IssuedTokens issued_;
  std::function<void()> issuedListener_;
};

}  // namespace pellora::devserver
