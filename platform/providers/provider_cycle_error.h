#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace pellora::providers {

// Thrown when creating a provider needs, directly or through others, the provider itself.
// The message names the providers of the cycle: "... cycle: aProvider -> bProvider -> aProvider".
class ProviderCycleError : public std::logic_error {
 public:
  explicit ProviderCycleError(std::vector<std::string> path);
  // The providers of the cycle, the first one repeated at the end.
  const std::vector<std::string>& path() const { return path_; }

 private:
  std::vector<std::string> path_;
};

}  // namespace pellora::providers
