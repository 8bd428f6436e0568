#pragma once

#include "async/date_time.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace pellora {

// The answer of the device authorization endpoint, one per sign-in attempt. Compared by value.
class DeviceAuthorization {
 public:
  DeviceAuthorization(std::string deviceCode, std::string userCode, std::string verificationUri,
                      std::optional<std::string> verificationUriComplete, async::DateTime expiresAt,
                      std::int64_t intervalSeconds);

  // Sent with every poll; never shown to the user and never written into a text form.
  const std::string& deviceCode() const { return deviceCode_; }
  const std::string& userCode() const { return userCode_; }
  const std::string& verificationUri() const { return verificationUri_; }
  // Absent when the provider sent no address with the user code already in it.
  const std::optional<std::string>& verificationUriComplete() const {
    return verificationUriComplete_;
  }
  const async::DateTime& expiresAt() const { return expiresAt_; }
  std::int64_t intervalSeconds() const { return intervalSeconds_; }

  bool operator==(const DeviceAuthorization&) const = default;

  std::string toString() const;

 private:
  std::string deviceCode_;
  std::string userCode_;
  std::string verificationUri_;
  std::optional<std::string> verificationUriComplete_;
  async::DateTime expiresAt_;
  std::int64_t intervalSeconds_;
};

std::size_t hashValue(const DeviceAuthorization& value);
std::ostream& operator<<(std::ostream& out, const DeviceAuthorization& value);

}  // namespace pellora

template <>
struct std::hash<pellora::DeviceAuthorization> {
  std::size_t operator()(const pellora::DeviceAuthorization& value) const {
    return pellora::hashValue(value);
  }
};
