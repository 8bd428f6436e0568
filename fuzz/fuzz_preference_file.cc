// Loads arbitrary file contents into the preference store, reads entries, sets one and checks
// what a save writes: a JSON object that keeps every member the file had besides the new one.
#include "preferences/preference_file.h"
#include "preferences/preference_store.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace pellora;
using namespace pellora::preferences;

// Its reads and writes finish at once, so the store's tasks complete without a main loop.
class MemoryFile : public PreferenceFile {
 public:
  explicit MemoryFile(std::string text) : text_(std::move(text)) {}

  async::Task<PreferenceFileContents> read() override {
    co_return PreferenceFileContents{"/fuzz/preferences.json", text_};
  }
  async::Task<void> write(std::string text, bool) override {
    written = std::move(text);
    co_return;
  }

  std::optional<std::string> written;

 private:
  std::string text_;
};

template <class T>
T finish(async::Task<T> task) {
  task.start();
  for (int i = 0; !task.done() && i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  if (!task.done()) __builtin_trap();
  return task.result();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto file = std::make_shared<MemoryFile>(text);
  auto store = PreferenceStore::create(file, [](const std::string&) {});

  for (const char* key : {"settings_theme_mode", "settings_palette", "settings_locale_code"}) {
    (void)finish(store->getString(key));
  }
  if (!finish(store->setString("settings_locale_code", "hu"))) __builtin_trap();
  if (finish(store->getString("settings_locale_code")) != "hu") __builtin_trap();

  if (!file->written) __builtin_trap();
  const auto saved = nlohmann::ordered_json::parse(*file->written, nullptr, false);
  if (saved.is_discarded() || !saved.is_object()) __builtin_trap();
  if (saved.value("pellora.settings_locale_code", "") != "hu") __builtin_trap();
  // Members of a readable object survive the save.
  const auto loaded = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!loaded.is_discarded() && loaded.is_object()) {
    for (const auto& [member, value] : loaded.items()) {
      if (member == "pellora.settings_locale_code") continue;
      if (!saved.contains(member)) __builtin_trap();
    }
  }
  return 0;
}
