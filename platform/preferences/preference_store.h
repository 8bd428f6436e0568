#pragma once

#include "async/one_shot.h"
#include "async/task.h"
#include "preferences/preference_file.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::preferences {

// Text preferences kept as one compact JSON object in a PreferenceFile. The program's entries
// are the members whose keys start with `keyPrefix` (the prefix is not part of the entry's key);
// other members are never shown but survive every save, in their place: members keep the order
// of the file, new ones are appended.
//
// The file is read once, at the first access of any kind; concurrent first accesses share that
// read. What cannot be read (no location, an unreadable file, text that is not a JSON object, an
// entry whose value is not a text) reads as missing and is reported in one diagnostic line; an
// unreadable file is left as it is until the next save, which keeps it aside.
//
// Every save writes the whole object. Saves never overlap: values set while one runs are written
// together by the next, once it has ended, so an older snapshot never lands last.
class PreferenceStore : public std::enable_shared_from_this<PreferenceStore> {
 public:
  static constexpr std::string_view keyPrefix = "pellora.";

  // Receives each diagnostic line (without line break).
  using Report = std::function<void(const std::string& line)>;
  // Prints to standard error, the debug console.
  static void printDiagnostic(const std::string& line);

  static std::shared_ptr<PreferenceStore> create(std::shared_ptr<PreferenceFile> file,
                                                 Report report = printDiagnostic);
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;
  ~PreferenceStore();

  // The text of entry `key`; none when it is missing or not a text.
  async::Task<std::optional<std::string>> getString(std::string key);

  // Puts `value` in force for every later read at once, then completes once a save holding it
  // (or a later value of it) has been attempted: true when that save reached the disk. Failures
  // are reported, never thrown.
  async::Task<bool> setString(std::string key, std::string value);

 private:
  PreferenceStore(std::shared_ptr<PreferenceFile> file, Report report);

  async::Task<void> ensureLoaded();
  static async::Task<void> load(std::shared_ptr<PreferenceStore> self);
  void adopt(const PreferenceFileContents& contents);
  static async::Task<void> saveInTurn(std::shared_ptr<PreferenceStore> self);
  async::Task<bool> saveOnce();
  void reportNoLocation(const std::string& why);

  std::shared_ptr<PreferenceFile> file_;
  Report report_;
  // The whole object; null until the file has been read.
  std::unique_ptr<nlohmann::ordered_json> object_;
  // While the file is read.
  std::optional<async::OneShot<>> loading_;
  // The save that will write the values set since the running save took its snapshot.
  std::optional<async::OneShot<bool>> nextSave_;
  bool saving_ = false;
  // The file found at start could not be read: the next save keeps it aside.
  bool keepOldCopy_ = false;
  bool noLocationReported_ = false;
};

}  // namespace pellora::preferences
