#pragma once

#include "async/task.h"

#include <optional>
#include <string>

namespace pellora::preferences {

struct PreferenceFileContents {
  // Where the file is (for diagnostics).
  std::string path;
  // None when there is no file yet.
  std::optional<std::string> text;
};

// Where the preference store keeps its text. Errors are thrown: NoPreferenceLocation when no
// location can be determined, any other exception when the file cannot be read or written.
class PreferenceFile {
 public:
  virtual ~PreferenceFile() = default;

  virtual async::Task<PreferenceFileContents> read() = 0;
  // Replaces the whole file with `text`. With `keepOldCopy`, the file found there is first kept
  // aside (one copy, replacing an older one) instead of being overwritten.
  virtual async::Task<void> write(std::string text, bool keepOldCopy) = 0;
};

}  // namespace pellora::preferences
