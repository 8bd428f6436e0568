#pragma once

#include "async/date_time.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace pellora {

// The token set of a signed-in device. Compared by identity: hold it as
// std::shared_ptr<const AuthTokens> and compare the pointers. A set restored from storage is a
// new value, never equal to the one that was stored. Not copyable, so no second value with the
// same identity can appear by accident.
class AuthTokens {
 public:
  AuthTokens(std::string accessToken, std::string refreshToken, async::DateTime expiresAt,
             std::optional<std::string> idToken);
  AuthTokens(const AuthTokens&) = delete;
  AuthTokens& operator=(const AuthTokens&) = delete;

  const std::string& accessToken() const { return accessToken_; }
  const std::string& refreshToken() const { return refreshToken_; }
  const async::DateTime& expiresAt() const { return expiresAt_; }
  const std::optional<std::string>& idToken() const { return idToken_; }

  // Reads the installed clock on every call; at expiresAt itself the set is still valid.
  bool isExpired() const;

  // Names only the type: tokens must never reach a log or a test failure message.
  std::string toString() const;

  friend bool operator==(const AuthTokens& a, const AuthTokens& b) { return &a == &b; }

 private:
  std::string accessToken_;
  std::string refreshToken_;
  async::DateTime expiresAt_;
  std::optional<std::string> idToken_;
};

std::ostream& operator<<(std::ostream& out, const AuthTokens& tokens);

}  // namespace pellora
