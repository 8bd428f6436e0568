#pragma once

#include "preferences/preference_environment.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace pellora::preferences {

// Neither a data directory nor a directory name can be determined: preferences cannot be stored.
class NoPreferenceLocation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's data directory by the XDG Base Directory rules: XDG_DATA_HOME when it is an absolute
// path (the rules call relative ones invalid), else ".local/share" under a non-empty HOME.
std::optional<std::string> userDataDirectory(const PreferenceEnvironment& environment);

// The program's directory inside the data directory: the one named after the application
// identifier if it exists, else the one named after the executable if that exists, else the
// identifier's (or, without identifier, the executable's), created with its missing parents.
// Throws NoPreferenceLocation, or std::runtime_error when the directory cannot be created.
std::string preferenceDirectory(const PreferenceEnvironment& environment);

}  // namespace pellora::preferences
