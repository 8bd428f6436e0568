#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pellora::testing {

// Runs a command to its end: its exit status (-1 when it could not start or did not exit), with
// what it wrote in `output` (standard output first, then standard error). `environment` is added
// to (or replaces in) the test's own.
int runCommand(const std::vector<std::string>& command, std::string& output,
               const std::map<std::string, std::string>& environment = {});

// Installs this build tree's bundle into `prefix` (cmake --install): the exit status, with what
// cmake wrote in `output`.
int installBundle(const std::filesystem::path& prefix, std::string& output);

}  // namespace pellora::testing
