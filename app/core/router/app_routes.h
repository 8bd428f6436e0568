/*
 * Names the locations and builds the route tree that Router matches them against.
 */
#pragma once

#include "core/router/router.h"

#include <string_view>
#include <vector>

namespace pellora {

// The route table of the program.
struct AppRoutes {
  static constexpr std::string_view login = "/login";
  static constexpr std::string_view home = "/home";
  // Must equal the nested paths in table(), "/home" plus "settings", or go ignores it.
  static constexpr std::string_view settings = "/home/settings";

  static std::vector<Router::Route> table() {
    return {
        {"/login", "login", {}},
        {"/home", "home", {{"settings", "settings", {}}}},
    };
  }
};

}  // namespace pellora
