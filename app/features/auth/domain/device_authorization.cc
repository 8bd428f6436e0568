/*
 * Holds the values of one device sign-in attempt and gives them a text form and a hash. The hash
 * covers the same six fields as the defaulted equality, so equal values hash alike and can serve
 * as keys in unordered containers.
 */
#include "features/auth/domain/device_authorization.h"

#include "core/hash_combine.h"

#include <fmt/format.h>

#include <ostream>
#include <string_view>
#include <utility>

namespace pellora {

DeviceAuthorization::DeviceAuthorization(std::string deviceCode, std::string userCode,
                                         std::string verificationUri,
                                         std::optional<std::string> verificationUriComplete,
                                         async::DateTime expiresAt, std::int64_t intervalSeconds)
    : deviceCode_(std::move(deviceCode)),
      userCode_(std::move(userCode)),
      verificationUri_(std::move(verificationUri)),
      verificationUriComplete_(std::move(verificationUriComplete)),
      expiresAt_(expiresAt),
      intervalSeconds_(intervalSeconds) {}

std::string DeviceAuthorization::toString() const {
  // The user code and the addresses are printed in full; an absent complete address appears as the
  // word null.
  return fmt::format(
      "DeviceAuthorization(deviceCode: ***, userCode: {}, verificationUri: {}, "
      "verificationUriComplete: {}, expiresAt: {}, intervalSeconds: {})",
      userCode_, verificationUri_, verificationUriComplete_.value_or("null"), expiresAt_.toString(),
      intervalSeconds_);
}

// Keep this in step with the class: a new field joins the defaulted equality by itself but must be
// added here by hand, or values that differ only in that field will collide.
std::size_t hashValue(const DeviceAuthorization& value) {
  std::size_t seed = std::hash<std::string_view>{}("DeviceAuthorization");
  hashCombine(seed, std::hash<std::string>{}(value.deviceCode()));
  hashCombine(seed, std::hash<std::string>{}(value.userCode()));
  hashCombine(seed, std::hash<std::string>{}(value.verificationUri()));
  // std::hash accepts an empty optional, so an absent address needs no branch.
  hashCombine(seed, std::hash<std::optional<std::string>>{}(value.verificationUriComplete()));
  hashCombine(seed, async::hashValue(value.expiresAt()));
  hashCombine(seed, std::hash<std::int64_t>{}(value.intervalSeconds()));
  return seed;
}

std::ostream& operator<<(std::ostream& out, const DeviceAuthorization& value) {
  return out << value.toString();
}

}  // namespace pellora
