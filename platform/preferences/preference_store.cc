/*
 * Holds text preferences in memory as one JSON object and writes that object back whole. getString
 * and setString first go through ensureLoaded, which spawns a single load and lets callers that
 * arrive meanwhile wait on its OneShot. setString then changes object_ and waits on nextSave_,
 * which saveInTurn takes up and passes to saveOnce, one write at a time. keepOldCopy_ links
 * reading and writing: a read that finds unusable content sets it, and a successful write clears
 * it.
 */
#include "preferences/preference_store.h"

#include "preferences/preference_location.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <utility>
#include <vector>

namespace pellora::preferences {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view linePrefix = "[Preferences] ";

std::string prefixed(const std::string& key) {
  return std::string(PreferenceStore::keyPrefix) + key;
}

bool isOurs(const std::string& member) {
  return member.starts_with(PreferenceStore::keyPrefix);
}

std::string line(const std::string& text) {
  return std::string(linePrefix) + text;
}

}  // namespace

void PreferenceStore::printDiagnostic(const std::string& text) {
  g_printerr("%s\n", text.c_str());
}

std::shared_ptr<PreferenceStore> PreferenceStore::create(std::shared_ptr<PreferenceFile> file,
                                                         Report report) {
  return std::shared_ptr<PreferenceStore>(new PreferenceStore(std::move(file), std::move(report)));
}

PreferenceStore::PreferenceStore(std::shared_ptr<PreferenceFile> file, Report report)
    : file_(std::move(file)), report_(std::move(report)) {}

PreferenceStore::~PreferenceStore() = default;

async::Task<std::optional<std::string>> PreferenceStore::getString(std::string key) {
  // Keeps the store alive for this coroutine, since the caller may drop its last reference during
  // the wait.
  const auto self = shared_from_this();
  co_await ensureLoaded();
  const auto member = object_->find(prefixed(key));
  if (member == object_->end() || !member->is_string()) co_return std::nullopt;
  co_return member->get<std::string>();
}

async::Task<bool> PreferenceStore::setString(std::string key, std::string value) {
  const auto self = shared_from_this();
  // object_ is null until the load ends, and the save must also contain the members already in the
  // file.
  co_await ensureLoaded();
  // Replaces in place, or appends a new member.
  (*object_)[prefixed(key)] = std::move(value);
  if (!nextSave_) nextSave_.emplace();
  // Copied before the spawn because saveInTurn empties nextSave_. If a save is already running,
  // its loop finds the new entry.
  const async::OneShot<bool> save = *nextSave_;
  if (!saving_) async::spawn(saveInTurn(self));
  const bool saved = co_await save.wait();
  co_return saved;
}

async::Task<void> PreferenceStore::ensureLoaded() {
  if (!object_ && !loading_) {
    loading_.emplace();
    // Spawned, so an abandoned first caller cannot leave the others waiting.
    async::spawn(load(shared_from_this()));
  }
  // A read that has already ended leaves loading_ empty, so object_ is tested before loading_ is
  // dereferenced.
  if (object_) co_return;
  const async::OneShot<> loading = *loading_;
  co_await loading.wait();
}

async::Task<void> PreferenceStore::load(std::shared_ptr<PreferenceStore> self) {
  try {
    const PreferenceFileContents contents = co_await self->file_->read();
    self->adopt(contents);
  } catch (const NoPreferenceLocation& e) {
    self->reportNoLocation(e.what());
  } catch (const std::exception& e) {
    self->report_(
        line(std::string("cannot read the preferences, starting with the defaults: ") + e.what()));
    self->keepOldCopy_ = true;
  } catch (...) {
    self->report_(line("cannot read the preferences, starting with the defaults"));
    self->keepOldCopy_ = true;
  }
  // After a failed read object_ is still null; an empty object lets the waiting callers use it and
  // prevents a second read.
  if (!self->object_) self->object_ = std::make_unique<Json>(Json::object());
  const async::OneShot<> loading = *self->loading_;
  self->loading_.reset();
  loading.complete();
}

void PreferenceStore::adopt(const PreferenceFileContents& contents) {
  // Filled aside and stored last, so an exception on the way leaves object_ null for load to
  // replace. Absent or empty text gives an empty object without a report.
  auto object = std::make_unique<Json>(Json::object());
  if (contents.text && !contents.text->empty()) {
    Json parsed = Json::parse(*contents.text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      report_(line(contents.path +
                   " holds no JSON object, starting with the defaults; the next save keeps a copy "
                   "of it"));
      keepOldCopy_ = true;
    } else {
      std::string nonText;
      // Members without the prefix are not checked: {"pellora.a":1,"pellora.b":"x","c":2} reports
      // just pellora.a.
      for (const auto& [member, value] : parsed.items()) {
        if (isOurs(member) && !value.is_string()) nonText += (nonText.empty() ? "" : ", ") + member;
      }
      if (!nonText.empty()) {
        report_(line(contents.path + ": no text in " + nonText +
                     ", using the defaults there; the next save keeps a copy of the file"));
        keepOldCopy_ = true;
      }
      *object = std::move(parsed);
    }
  }
  object_ = std::move(object);
}

async::Task<void> PreferenceStore::saveInTurn(std::shared_ptr<PreferenceStore> self) {
  self->saving_ = true;
  while (self->nextSave_) {
    const async::OneShot<bool> save = *self->nextSave_;
    // Emptied before the write, so values set during it open a new entry and the loop runs again.
    // If B and C are set while A is being written, they share the second save: three sets, two
    // writes.
    self->nextSave_.reset();
    const bool saved = co_await self->saveOnce();
    save.complete(saved);
  }
  self->saving_ = false;
}

// Invalid UTF-8 becomes replacement characters. The strict handler would throw outside the try
// block, and saveInTurn would neither complete the waiting save nor clear saving_.
async::Task<bool> PreferenceStore::saveOnce() {
  // The snapshot: values set from here on belong to the next save.
  std::string text = object_->dump(-1, ' ', false, Json::error_handler_t::replace);
  const bool keepOldCopy = keepOldCopy_;
  std::optional<std::string> failure;
  bool noLocation = false;
  try {
    co_await file_->write(std::move(text), keepOldCopy);
  } catch (const NoPreferenceLocation& e) {
    noLocation = true;
    failure = e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (!failure) {
    // A failed write leaves the flag set, so the next save asks for the copy again.
    if (keepOldCopy) keepOldCopy_ = false;
    co_return true;
  }
  if (noLocation) {
    reportNoLocation(*failure);
  } else {
    report_(line("saving failed: " + *failure));
  }
  co_return false;
}

void PreferenceStore::reportNoLocation(const std::string& why) {
  // Said once: every save would fail the same way.
  if (noLocationReported_) return;
  // load and saveOnce share this flag, so a missing location met while reading also silences later
  // saves.
  noLocationReported_ = true;
  report_(line("preferences cannot be saved (" + why + "); using the defaults"));
}

}  // namespace pellora::preferences
