/*
 * Turns the sign-in states into text and into hashes. The AuthState functions visit the variant it
 * holds and pass the call to that variant's own overload, and the stream operators go through
 * toString(). Each variant's hash starts from its type name and then mixes in the field, if there
 * is one, on the same terms as the header's equality. Equal states therefore hash alike, and a
 * change to a variant's equality needs the matching change here.
 */
#include "features/auth/presentation/auth_state.h"

#include "core/hash_combine.h"

#include <ostream>
#include <string_view>

namespace pellora {

namespace {

// The name seeds keep apart variants that have nothing else to hash, and also AuthAuthenticated{}
// and AuthError{}, whose null pointers hash the same.
std::size_t typeHash(std::string_view typeName) {
  return std::hash<std::string_view>{}(typeName);
}

// A null pointer is written out instead of followed: AuthError{} prints as
// "AuthState.error(failure: null)".
template <typename T>
std::string textOf(const std::shared_ptr<T>& value) {
  return value ? value->toString() : "null";
}

template <typename T>
std::size_t hashWithField(std::string_view typeName, const std::shared_ptr<T>& field) {
  std::size_t seed = typeHash(typeName);
  hashCombine(seed, std::hash<std::shared_ptr<T>>{}(field));
  return seed;
}

}  // namespace

std::string AuthInitial::toString() const {
  return "AuthState.initial()";
}
std::string AuthLoading::toString() const {
  return "AuthState.loading()";
}
std::string AuthAwaitingActivation::toString() const {
  return "AuthState.awaitingActivation(authorization: " + authorization.toString() + ")";
}
std::string AuthAuthenticated::toString() const {
  return "AuthState.authenticated(tokens: " + textOf(tokens) + ")";
}
std::string AuthUnauthenticated::toString() const {
  return "AuthState.unauthenticated()";
}
std::string AuthError::toString() const {
  return "AuthState.error(failure: " + textOf(failure) + ")";
}

std::size_t hashValue(const AuthInitial&) {
  return typeHash("AuthInitial");
}
std::size_t hashValue(const AuthLoading&) {
  return typeHash("AuthLoading");
}
std::size_t hashValue(const AuthAwaitingActivation& value) {
  std::size_t seed = typeHash("AuthAwaitingActivation");
  hashCombine(seed, hashValue(value.authorization));
  return seed;
}
// Tokens and failures hash by identity, matching their equality.
std::size_t hashValue(const AuthAuthenticated& value) {
  return hashWithField("AuthAuthenticated", value.tokens);
}
std::size_t hashValue(const AuthUnauthenticated&) {
  return typeHash("AuthUnauthenticated");
}
std::size_t hashValue(const AuthError& value) {
  return hashWithField("AuthError", value.failure);
}

std::string AuthState::toString() const {
  return visit([](const auto& variant) { return variant.toString(); });
}

// Each variant needs its own hashValue overload. Without one, the variant would convert implicitly
// back to AuthState and this function would call itself without end.
std::size_t hashValue(const AuthState& value) {
  return value.visit([](const auto& variant) { return hashValue(variant); });
}

std::ostream& operator<<(std::ostream& out, const AuthState& value) {
  return out << value.toString();
}
std::ostream& operator<<(std::ostream& out, const AuthInitial& value) {
  return out << value.toString();
}
std::ostream& operator<<(std::ostream& out, const AuthLoading& value) {
  return out << value.toString();
}
std::ostream& operator<<(std::ostream& out, const AuthAwaitingActivation& value) {
  return out << value.toString();
}
std::ostream& operator<<(std::ostream& out, const AuthAuthenticated& value) {
  return out << value.toString();
}
std::ostream& operator<<(std::ostream& out, const AuthUnauthenticated& value) {
  return out << value.toString();
}
std::ostream& operator<<(std::ostream& out, const AuthError& value) {
  return out << value.toString();
}

}  // namespace pellora
