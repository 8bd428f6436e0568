#pragma once

#include "identity_provider.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora::devserver {

// What the server keeps across a restart (--state-file): the tokens it issued, by digest, and
// the orders. Pending sign-ins are not kept: a board in the middle of one simply starts again.
struct DevServerState {
  IssuedTokens tokens;
  std::vector<std::int64_t> preparing;
  std::vector<std::int64_t> ready;
};

// A state file that cannot be read, understood or written; the message names the file.
class StateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The state in the file at `path`; a file that does not exist yet is an empty state. Throws
// StateFileError.
DevServerState loadState(const std::string& path);

// Replaces the file at `path` with `state`: written to PATH.tmp beside it (mode 0600), flushed
// to disk and renamed over it, so a crash leaves the old state or the new one, never a part of
// one. Throws StateFileError.
void saveState(const std::string& path, const DevServerState& state);

}  // namespace pellora::devserver
