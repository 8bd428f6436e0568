#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace pellora {

// The closed family of sign-in failures. None carries data, and they compare by identity: hold
// them as std::shared_ptr<const AuthFailure> and compare the pointers. The constructor is open
// only to the six kinds below, so a switch over kind() is complete.
class AuthFailure {
 public:
  enum class Kind { network, deviceCodeExpired, accessDenied, tokenRefresh, storage, unknown };

  virtual ~AuthFailure() = default;
  AuthFailure(const AuthFailure&) = delete;
  AuthFailure& operator=(const AuthFailure&) = delete;

  Kind kind() const { return kind_; }
  // Names the kind only, e.g. "NetworkFailure".
  std::string toString() const;

  friend bool operator==(const AuthFailure& a, const AuthFailure& b) { return &a == &b; }

 private:
  explicit AuthFailure(Kind kind) : kind_(kind) {}
  friend class NetworkFailure;
  friend class DeviceCodeExpiredFailure;
  friend class AccessDeniedFailure;
  friend class TokenRefreshFailure;
  friend class StorageFailure;
  friend class UnknownFailure;

  Kind kind_;
};

std::ostream& operator<<(std::ostream& out, const AuthFailure& failure);

// Made afresh for each failure: two network failures are never equal.
class NetworkFailure final : public AuthFailure {
 public:
  static std::shared_ptr<const AuthFailure> make();

 private:
  NetworkFailure() : AuthFailure(Kind::network) {}
};

// One shared value; also the outcome of a cancelled poll.
class DeviceCodeExpiredFailure final : public AuthFailure {
 public:
  static const std::shared_ptr<const AuthFailure>& instance();

 private:
  DeviceCodeExpiredFailure() : AuthFailure(Kind::deviceCodeExpired) {}
};

// One shared value.
class AccessDeniedFailure final : public AuthFailure {
 public:
  static const std::shared_ptr<const AuthFailure>& instance();

 private:
  AccessDeniedFailure() : AuthFailure(Kind::accessDenied) {}
};

// One shared value.
class TokenRefreshFailure final : public AuthFailure {
 public:
  static const std::shared_ptr<const AuthFailure>& instance();

 private:
  TokenRefreshFailure() : AuthFailure(Kind::tokenRefresh) {}
};

// Made afresh for each failure.
class StorageFailure final : public AuthFailure {
 public:
  static std::shared_ptr<const AuthFailure> make();

 private:
  StorageFailure() : AuthFailure(Kind::storage) {}
};

// Made afresh for each failure.
class UnknownFailure final : public AuthFailure {
 public:
  static std::shared_ptr<const AuthFailure> make();

 private:
  UnknownFailure() : AuthFailure(Kind::unknown) {}
};

}  // namespace pellora
