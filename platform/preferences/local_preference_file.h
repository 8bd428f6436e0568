#pragma once

#include "preferences/preference_environment.h"
#include "preferences/preference_file.h"

#include <string>
#include <string_view>

namespace pellora::preferences {

// The preference file in the user's data directory (preferenceDirectory). The location is
// resolved on every read and write, from the environment of that moment; the directory is
// created by the first access, the file by the first write. Writes are atomic: the text goes to
// a temporary file of a unique name beside the file, is flushed to disk and renamed over it, so
// a crash or a full disk leaves either the old file or the new one. The file work runs on a
// worker thread.
class LocalPreferenceFile final : public PreferenceFile {
 public:
  static constexpr std::string_view defaultFileName = "preferences.json";
  // The name of the copy that `write(..., keepOldCopy)` keeps, after the file's own name.
  static constexpr std::string_view oldCopySuffix = ".unreadable";

  explicit LocalPreferenceFile(EnvironmentSource environment = PreferenceEnvironment::current,
                               std::string fileName = std::string(defaultFileName));

  async::Task<PreferenceFileContents> read() override;
  async::Task<void> write(std::string text, bool keepOldCopy) override;

 private:
  EnvironmentSource environment_;
  std::string fileName_;
};

}  // namespace pellora::preferences
