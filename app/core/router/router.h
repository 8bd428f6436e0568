#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellora {

// A small location router: a table of routes (nested routes extend their parent's path), the
// current location, and the chain of routes it matches ("/home/settings" matches home, then
// settings, so the settings page lies on top of the board). Every navigation and every refresh
// runs the redirect rule first.
class Router {
 public:
  struct Route {
    std::string path;  // "/home" at the top level, "settings" below a parent
    std::string name;
    std::vector<Route> routes;
  };
  // Given the matched location, a location to go to instead, or none to let it through.
  using RedirectRule = std::function<std::optional<std::string>(const std::string& location)>;
  // The matched route names before and after a change of location.
  using ChangeListener = std::function<void(const std::vector<std::string>& previous,
                                            const std::vector<std::string>& next)>;

  Router(std::vector<Route> routes, std::string initialLocation, RedirectRule redirect);

  const std::string& location() const { return location_; }
  // Names of the matched routes, outermost first.
  const std::vector<std::string>& matchedRoutes() const { return chain_; }

  // Shows `location`; pages of routes that stay matched are kept.
  void go(const std::string& location);
  // Opens a nested location on top of the current one.
  void push(const std::string& location) { go(location); }
  // Back to the parent of the innermost route; nothing when there is no parent.
  void pop();
  // Runs the redirect rule again for the current location.
  void refresh() { go(location_); }

  void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

  // The names of the routes `location` matches, or none when it matches no route.
  std::optional<std::vector<std::string>> match(const std::string& location) const;

 private:
  std::vector<Route> routes_;
  RedirectRule redirect_;
  ChangeListener listener_;
  std::string location_;
  std::vector<std::string> chain_;
};

}  // namespace pellora
