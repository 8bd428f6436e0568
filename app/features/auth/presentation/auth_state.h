#pragma once

#include "features/auth/domain/auth_failure.h"
#include "features/auth/domain/auth_tokens.h"
#include "features/auth/domain/device_authorization.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace pellora {

// The six variants of the published sign-in state. Those without a field are all alike, so any
// two are equal; the others compare their field by the field's own equality (by value for the
// authorization, by identity for tokens and failures: defaulted == on a shared_ptr compares
// the pointers).

struct AuthInitial {
  bool operator==(const AuthInitial&) const = default;
  std::string toString() const;
};

struct AuthLoading {
  bool operator==(const AuthLoading&) const = default;
  std::string toString() const;
};

struct AuthAwaitingActivation {
  DeviceAuthorization authorization;
  bool operator==(const AuthAwaitingActivation&) const = default;
  std::string toString() const;
};

struct AuthAuthenticated {
  std::shared_ptr<const AuthTokens> tokens;
  bool operator==(const AuthAuthenticated&) const = default;
  std::string toString() const;
};

struct AuthUnauthenticated {
  bool operator==(const AuthUnauthenticated&) const = default;
  std::string toString() const;
};

struct AuthError {
  std::shared_ptr<const AuthFailure> failure;
  bool operator==(const AuthError&) const = default;
  std::string toString() const;
};

std::size_t hashValue(const AuthInitial& value);
std::size_t hashValue(const AuthLoading& value);
std::size_t hashValue(const AuthAwaitingActivation& value);
std::size_t hashValue(const AuthAuthenticated& value);
std::size_t hashValue(const AuthUnauthenticated& value);
std::size_t hashValue(const AuthError& value);

// The published sign-in state: exactly one of the six variants, told apart by type.
class AuthState {
 public:
  using Variant = std::variant<AuthInitial, AuthLoading, AuthAwaitingActivation, AuthAuthenticated,
                               AuthUnauthenticated, AuthError>;
  template <typename T>
  static constexpr bool isAlternative =
      std::is_same_v<T, AuthInitial> || std::is_same_v<T, AuthLoading> ||
      std::is_same_v<T, AuthAwaitingActivation> || std::is_same_v<T, AuthAuthenticated> ||
      std::is_same_v<T, AuthUnauthenticated> || std::is_same_v<T, AuthError>;

  AuthState() = default;  // AuthInitial
  // Implicit, so a controller can publish a variant as it is: `state = AuthLoading{};`.
  template <typename T>
  requires isAlternative<std::remove_cvref_t<T>> AuthState(T&& variant)
      : variant_(std::forward<T>(variant)) {}

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(variant_);
  }
  // Throws std::bad_variant_access when the state is another variant.
  template <typename T>
  const T& as() const {
    return std::get<T>(variant_);
  }
  template <typename Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    return std::visit(std::forward<Visitor>(visitor), variant_);
  }
  const Variant& variant() const { return variant_; }

  bool operator==(const AuthState&) const = default;
  std::string toString() const;

 private:
  Variant variant_;
};

std::size_t hashValue(const AuthState& value);

std::ostream& operator<<(std::ostream& out, const AuthState& value);
std::ostream& operator<<(std::ostream& out, const AuthInitial& value);
std::ostream& operator<<(std::ostream& out, const AuthLoading& value);
std::ostream& operator<<(std::ostream& out, const AuthAwaitingActivation& value);
std::ostream& operator<<(std::ostream& out, const AuthAuthenticated& value);
std::ostream& operator<<(std::ostream& out, const AuthUnauthenticated& value);
std::ostream& operator<<(std::ostream& out, const AuthError& value);

}  // namespace pellora

template <>
struct std::hash<pellora::AuthState> {
  std::size_t operator()(const pellora::AuthState& value) const {
    return pellora::hashValue(value);
  }
};
