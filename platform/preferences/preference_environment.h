#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pellora::preferences {

// What decides where the preference file lives, taken from the process at one moment so a
// worker thread can resolve the location without touching the environment or GIO.
struct PreferenceEnvironment {
  std::optional<std::string> xdgDataHome;
  std::optional<std::string> home;
  // The running GApplication's identifier; none without a GApplication or identifier.
  std::optional<std::string> applicationId;
  // The executable's base name without extension (symbolic links resolved).
  std::optional<std::string> executableName;

  // The values of this process now.
  static PreferenceEnvironment current();
};

// Gives the environment at each access; tests pass a fixed one.
using EnvironmentSource = std::function<PreferenceEnvironment()>;

// "pellora" for "/usr/lib/pellora/pellora.bin"; none for a path without a base name.
std::optional<std::string> executableNameFromPath(const std::string& path);

}  // namespace pellora::preferences
