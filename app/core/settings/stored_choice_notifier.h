#pragma once

#include "async/alive.h"
#include "async/task.h"
#include "core/settings/app_settings_storage.h"
#include "providers/providers.h"

#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// A choice among a few named values, kept in the preference file under `Choice::key`. Changes
// show at once; the save follows. A stored text that names no value counts as the default and
// is reported once on the console. `Choice` gives `Value`, `key`, `defaultValue` and `names`.
template <class Choice>
class StoredChoiceNotifier : public providers::Notifier<typename Choice::Value> {
 public:
  using Value = typename Choice::Value;

  static std::string_view nameOf(Value value) {
    for (const auto& [candidate, name] : Choice::names) {
      if (candidate == value) return name;
    }
    return nameOf(Choice::defaultValue);
  }
  // The value whose name is exactly `name` (case and blanks count).
  static std::optional<Value> fromName(std::string_view name) {
    for (const auto& [value, candidate] : Choice::names) {
      if (candidate == name) return value;
    }
    return std::nullopt;
  }

  // Takes the stored value, if any.
  async::Task<void> initialize() {
    const auto self = this->weakSelf(this);
    const int changes = changes_;
    const auto storage = this->ref().read(appSettingsStorageProvider);
    const auto stored = co_await storage->readEntry(std::string(Choice::key));
    const auto notifier = async::alive(self);  // held while the new state is published
    if (!notifier || changes_ != changes || !stored) co_return;
    if (const auto value = fromName(*stored)) {
      this->setState(*value);
    } else {
      preferences::PreferenceStore::printDiagnostic(
          "[Preferences] \"" + std::string(Choice::key) + "\" names no known value; using \"" +
          std::string(nameOf(Choice::defaultValue)) + "\"");
    }
  }
  // Publishes `value`, then completes once it has been saved.
  async::Task<void> set(Value value) {
    ++changes_;
    this->setState(value);
    const auto storage = this->ref().read(appSettingsStorageProvider);
    co_await storage->writeEntry(std::string(Choice::key), std::string(nameOf(value)));
  }

 protected:
  Value build(providers::Ref&) override { return Choice::defaultValue; }

 private:
  // Counts the setter's calls: a stored value read before a later choice must not undo it.
  int changes_ = 0;
};

}  // namespace pellora
