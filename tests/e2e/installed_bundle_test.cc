#include "file_fixtures.h"
#include "pellora_test.h"
#include "run_command.h"

#include <gio/gdesktopappinfo.h>
#include <gmock/gmock.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// Where the running process mapped our own shared libraries from.
std::set<std::string> loadedLibrariesOf(GPid pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> paths;
  for (std::string line; std::getline(maps, line);) {
    const auto start = line.find('/');
    if (start != std::string::npos && line.find("/libpellora_", start) != std::string::npos) {
      paths.insert(line.substr(start));
    }
  }
  return paths;
}

class InstalledBundleTest : public PelloraTest {
 protected:
  // cmake --install into `prefix`, whose desktop entry must pass the format's validator.
  void install(const fs::path& prefix) {
    std::string output;
    ASSERT_EQ(installBundle(prefix, output), 0) << output;
    EXPECT_EQ(runCommand({"desktop-file-validate",
                          prefix / "share/applications/app.pellora.Board.desktop"},
                         output),
              0)
        << output;
  }

  TemporaryDirectory work_{"pellora-bundle-XXXXXX"};
  const fs::path workDirectory_{work_.path()};
};

TEST_F(InstalledBundleTest, IsListedByLaunchersAndRunsWhereverItIsMoved) {
  // A space in the path, as launchers must quote it.
  const fs::path installed = workDirectory_ / "installed here";
  const fs::path entry = installed / "share/applications/app.pellora.Board.desktop";
  ASSERT_NO_FATAL_FAILURE(install(installed));
  g_autoptr(GDesktopAppInfo) launcher = g_desktop_app_info_new_from_filename(entry.c_str());
  // GLib lists an entry only when the program it starts exists.
  ASSERT_NE(launcher, nullptr) << "launchers would not list the entry";
  g_auto(GStrv) command = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(launcher)), nullptr,
                                 &command, nullptr));
  EXPECT_STREQ(command[0], (installed / "pellora").c_str());
  g_autofree gchar* iconName = g_desktop_app_info_get_string(launcher, "Icon");
  EXPECT_STREQ(iconName, "app.pellora.Board");
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_file(
      (installed / "share/icons/hicolor/scalable/apps/app.pellora.Board.svg").c_str(), &error);
  EXPECT_NE(icon, nullptr) << (error ? error->message : "");

  // Moved after installing: the executable finds its libraries beside itself, not in the build.
  const fs::path moved = workDirectory_ / "moved";
  fs::rename(installed, moved);
  ProgramProcess program(pellora({}, moved / "pellora"));
  const auto window = display.waitForMappedWindow(program.pid(), startLimit);
  ASSERT_TRUE(window) << program.errorOutput();
  EXPECT_THAT(
      loadedLibrariesOf(program.pid()),
      UnorderedElementsAre(moved / "lib/libpellora_app.so", moved / "lib/libpellora_embedding.so",
                           moved / "lib/libpellora_secret_store_plugin.so"));
  EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
}

// Launchers read "%x" in Exec as a field code: a literal "%" in the path must come as "%%".
TEST_F(InstalledBundleTest, APercentSignInThePathReachesLaunchersAsItIs) {
  const fs::path installed = workDirectory_ / "50%off";
  const fs::path entry = installed / "share/applications/app.pellora.Board.desktop";
  ASSERT_NO_FATAL_FAILURE(install(installed));
  g_autoptr(GKeyFile) file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  ASSERT_NE(exec, nullptr);
  // As a launcher expands it: "%%" is a literal "%", then the line is split as a shell would.
  g_auto(GStrv) pieces = g_strsplit(exec, "%%", -1);
  g_autofree gchar* expanded = g_strjoinv("%", pieces);
  g_auto(GStrv) command = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(expanded, nullptr, &command, nullptr)) << exec;
  EXPECT_STREQ(command[0], (installed / "pellora").c_str()) << exec;
}

}  // namespace
}  // namespace pellora::testing
