#include "preferences/preference_environment.h"

#include "async/gobject_ptr.h"

#include <gio/gio.h>

#include <string_view>

namespace pellora::preferences {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = g_getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> runningApplicationId() {
  GApplication* application = g_application_get_default();
  if (!application) return std::nullopt;
  const char* id = g_application_get_application_id(application);
  if (!id || !*id) return std::nullopt;
  return std::string(id);
}

std::optional<std::string> runningExecutableName() {
  // The kernel's link is already resolved; only Linux has it, hence the fallback.
  async::GCharPtr target(g_file_read_link("/proc/self/exe", nullptr));
  if (target) return executableNameFromPath(target.get());
  if (const char* name = g_get_prgname()) return executableNameFromPath(name);
  return std::nullopt;
}

}  // namespace

PreferenceEnvironment PreferenceEnvironment::current() {
  return {variable("XDG_DATA_HOME"), variable("HOME"), runningApplicationId(),
          runningExecutableName()};
}

std::optional<std::string> executableNameFromPath(const std::string& path) {
  std::string_view name = path;
  // An executable replaced by an update while running is reported with this suffix.
  constexpr std::string_view deleted = " (deleted)";
  if (name.ends_with(deleted)) name.remove_suffix(deleted.size());
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // A leading dot starts a hidden name, not an extension.
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace pellora::preferences
