/*
 * Joins the provider names into the message, in the order given.
 */
#include "providers/provider_cycle_error.h"

#include <utility>

namespace pellora::providers {

namespace {

std::string describe(const std::vector<std::string>& path) {
  std::string text = "Provider dependency cycle: ";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += " -> ";
    text += path[i];
  }
  return text;
}

}  // namespace

// The base is initialized first, so describe() reads the path before it is moved.
ProviderCycleError::ProviderCycleError(std::vector<std::string> path)
    : std::logic_error(describe(path)), path_(std::move(path)) {}

}  // namespace pellora::providers
