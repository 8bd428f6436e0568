#pragma once

#include <exception>

namespace pellora {

// Thrown only by the identity-provider client and caught only by the sign-in repository.
// They carry no data, so any two of a kind are interchangeable: equality is always true.

// The device code expired before a poll, or the token endpoint answered "expired_token".
class DeviceCodeExpiredException : public std::exception {
 public:
  const char* what() const noexcept override { return "DeviceCodeExpiredException"; }
  bool operator==(const DeviceCodeExpiredException&) const = default;
};

// The token endpoint answered "access_denied".
class AccessDeniedException : public std::exception {
 public:
  const char* what() const noexcept override { return "AccessDeniedException"; }
  bool operator==(const AccessDeniedException&) const = default;
};

// The poll's cancellation token was cancelled while waiting or while a request was in flight.
class AuthCancelledException : public std::exception {
 public:
  const char* what() const noexcept override { return "AuthCancelledException"; }
  bool operator==(const AuthCancelledException&) const = default;
};

// A renewal was answered with the OAuth error "invalid_grant": the refresh token is dead (the
// session reached its maximum age, was ended by an administrator, or the token was rotated by a
// renewal whose reply was lost). No retry can succeed.
class RefreshTokenRejectedException : public std::exception {
 public:
  const char* what() const noexcept override { return "RefreshTokenRejectedException"; }
  bool operator==(const RefreshTokenRejectedException&) const = default;
};

}  // namespace pellora
