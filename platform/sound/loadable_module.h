#pragma once

#include <string>

namespace pellora::sound {

// A shared object of the program's own that wraps a client library most boards never use (the
// event sounds', the speech service's), so that the library is mapped only once it is needed.
// `file` is an absolute path that the program fixed itself (beside its own libraries), never
// one from the environment or from outside input. A module, once loaded, stays for the life of
// the process: the libraries it brings start threads of their own.
struct ModuleEntry {
  // The module's table of entry points, or null.
  const void* table = nullptr;
  // Why there is none.
  std::string error;
};
// Loads `file` and asks its function `entryPoint` for its table, which must begin with an
// unsigned version equal to `version`. Safe from any thread; a file already loaded is not read
// again.
ModuleEntry loadModule(const std::string& file, const char* entryPoint, unsigned version);

// The directory of the shared object (or executable) that holds `code`: where a bundle keeps its
// modules, beside its own libraries, wherever it was unpacked. Empty when it cannot be told.
std::string directoryOfCode(const void* code);

}  // namespace pellora::sound
