/*
 * Keeps the current location and the chain of route names it matches, outermost first. go applies
 * the redirect rule, matches the result against the route tree and, when something changed, stores
 * it and hands the listener the old and new chains. pop works out the parent location and
 * navigates through go too.
 */
#include "core/router/router.h"

#include <algorithm>
#include <utility>

namespace pellora {
namespace {

// A redirect that keeps redirecting is a fault in the rule; stop rather than loop forever.
constexpr int maxRedirects = 8;

// Empty parts are dropped, so "/home//settings/" and "/home/settings" both give home and settings.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : path) {
    if (c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// Searches depth first: for "/home/settings", home takes part 0 and the recursion matches settings
// from part 1. A failed branch takes its name off the chain before the next sibling is tried.
bool matchInto(const std::vector<Router::Route>& routes, const std::vector<std::string>& parts,
               std::size_t at, std::vector<std::string>& chain) {
  for (const auto& route : routes) {
    const auto own = segments(route.path);
    if (own.empty() || at + own.size() > parts.size()) continue;
    if (!std::equal(own.begin(), own.end(), parts.begin() + static_cast<std::ptrdiff_t>(at))) {
      continue;
    }
    chain.push_back(route.name);
    const std::size_t next = at + own.size();
    if (next == parts.size() || matchInto(route.routes, parts, next, chain)) return true;
    chain.pop_back();
  }
  return false;
}

}  // namespace

Router::Router(std::vector<Route> routes, std::string initialLocation, RedirectRule redirect)
    : routes_(std::move(routes)), redirect_(std::move(redirect)) {
  go(initialLocation);
}

std::optional<std::vector<std::string>> Router::match(const std::string& location) const {
  std::vector<std::string> chain;
  if (!matchInto(routes_, segments(location), 0, chain)) return std::nullopt;
  return chain;
}

void Router::go(const std::string& location) {
  std::string target = location;
  for (int i = 0; i < maxRedirects; ++i) {
    const auto redirected = redirect_ ? redirect_(target) : std::nullopt;
    if (!redirected || *redirected == target) break;
    target = *redirected;
  }
  auto chain = match(target);
  // The program never navigates to an unknown location; should it happen, stay where we are.
  if (!chain) return;
  if (target == location_ && *chain == chain_) return;
  auto previous = std::exchange(chain_, std::move(*chain));
  location_ = std::move(target);
  // Chain and location are both updated by now, so a listener that navigates again starts from the
  // new state.
  if (listener_) listener_(previous, chain_);
}

void Router::pop() {
  auto parts = segments(location_);
  if (chain_.size() < 2 || parts.empty()) return;
  // Drop the innermost route's own segments.
  std::vector<std::string> parentChain(chain_.begin(), chain_.end() - 1);
  // A route's path may span several segments, so parts are dropped until the rest matches exactly
  // the parent chain: "/home/settings" becomes "/home".
  while (!parts.empty()) {
    parts.pop_back();
    std::string parent;
    for (const auto& part : parts) parent += "/" + part;
    if (match(parent) == parentChain) {
      go(parent);
      return;
    }
  }
}

}  // namespace pellora
