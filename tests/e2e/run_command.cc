/*
 * Runs a command through GLib, blocking the calling thread until it ends, and returns its exit
 * status and collected output; installBundle is one such command.
 */
#include "run_command.h"

#include <glib.h>
#include <sys/wait.h>

namespace pellora::testing {

int runCommand(const std::vector<std::string>& command, std::string& output,
               const std::map<std::string, std::string>& environment) {
  std::vector<gchar*> argv;
  for (const auto& part : command) argv.push_back(const_cast<gchar*>(part.c_str()));
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  for (const auto& [name, value] : environment) {
    // Setting a variable may reallocate the array, so the returned pointer must replace the old
    // one.
    env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
  }
  g_autofree gchar* out = nullptr;
  g_autofree gchar* err = nullptr;
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_SEARCH_PATH, nullptr,
                                    nullptr, &out, &err, &status, &error);
  g_strfreev(env);
  // Without a started command there is no output, so the caller gets GLib's error text instead.
  if (!ran) {
    output = error->message;
    return -1;
  }
  output = std::string(out) + err;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int installBundle(const std::filesystem::path& prefix, std::string& output) {
  return runCommand({PELLORA_CMAKE, "--install", PELLORA_BUILD_DIR, "--prefix", prefix}, output);
}

}  // namespace pellora::testing
