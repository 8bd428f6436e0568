/*
 * Works out the program's preference directory from a captured environment and creates it when no
 * candidate exists yet. userDataDirectory supplies the base, and preferenceDirectory places the
 * application identifier or the executable name under it. The disk is checked on each call, so the
 * answer can change once a directory appears.
 */
#include "preferences/preference_location.h"

#include "async/gobject_ptr.h"

#include <glib.h>

#include <cerrno>

namespace pellora::preferences {
namespace {

// XDG asks for data directories that only their owner can enter.
constexpr int directoryMode = 0700;

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  // An empty string counts as unset, so callers need to test only for presence.
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  async::GCharPtr path(g_build_filename(directory.c_str(), name.c_str(), nullptr));
  return path.get();
}

bool isDirectory(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

}  // namespace

std::optional<std::string> userDataDirectory(const PreferenceEnvironment& environment) {
  // A relative path falls through to HOME: "data" with HOME "/home/user" gives
  // "/home/user/.local/share".
  if (const auto xdg = nonEmpty(environment.xdgDataHome); xdg && g_path_is_absolute(xdg->c_str())) {
    return xdg;
  }
  if (const auto home = nonEmpty(environment.home))
    return joinPath(joinPath(*home, ".local"), "share");
  return std::nullopt;
}

std::string preferenceDirectory(const PreferenceEnvironment& environment) {
  const auto base = userDataDirectory(environment);
  if (!base) throw NoPreferenceLocation("no data directory: HOME and XDG_DATA_HOME are unset");
  const auto applicationId = nonEmpty(environment.applicationId);
  const auto executableName = nonEmpty(environment.executableName);
  if (!applicationId && !executableName) {
    throw NoPreferenceLocation("neither an application identifier nor an executable name");
  }

  const auto inBase = [&base](const std::optional<std::string>& name) {
    return name ? std::optional(joinPath(*base, *name)) : std::nullopt;
  };
  const auto byIdentifier = inBase(applicationId);
  const auto byExecutable = inBase(executableName);
  // An existing directory wins over a new one: if only the executable's is there, it is used even
  // though an identifier is known.
  if (byIdentifier && isDirectory(*byIdentifier)) return *byIdentifier;
  if (byExecutable && isDirectory(*byExecutable)) return *byExecutable;

  // The check above guarantees at least one name, so the dereference is valid.
  const std::string chosen = byIdentifier ? *byIdentifier : *byExecutable;
  if (g_mkdir_with_parents(chosen.c_str(), directoryMode) != 0) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    throw std::runtime_error("cannot create " + chosen + ": " + g_strerror(error));
  }
  return chosen;
}

}  // namespace pellora::preferences
