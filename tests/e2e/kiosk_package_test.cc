#include "file_fixtures.h"
#include "pellora_test.h"
#include "run_command.h"

#include <gio/gdesktopappinfo.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// One entry of `dpkg-deb --contents`: "drwxr-xr-x root/root 0 2026-12-15 12:00 ./opt/" with
// " -> target" after a link.
struct Entry {
  std::string mode;
  std::string owner;
  std::string target;
};

std::map<std::string, Entry> contentsOf(const std::string& listing) {
  std::map<std::string, Entry> entries;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path, arrow, target;
    fields >> mode >> owner >> size >> date >> time >> path >> arrow >> target;
    if (path.starts_with(".")) path.erase(0, 1);
    if (path.size() > 1 && path.ends_with("/")) path.pop_back();
    entries[path] = {mode, owner, target};
  }
  return entries;
}

// The package as a customer gets it, made by CPack from this build tree (as scripts/package
// does from its own), in a directory that goes with the test.
class KioskPackageTest : public PelloraTest {
 protected:
  void SetUp() override {
    PelloraTest::SetUp();
    if (IsSkipped()) return;
    std::string output;
    ASSERT_EQ(runCommand({"dpkg", "--print-architecture"}, output), 0) << output;
    architecture_ = trimmed(output);
  }

  fs::path build() {
    std::string output;
    EXPECT_EQ(runCommand({PELLORA_CPACK, "--config", PELLORA_BUILD_DIR "/CPackConfig.cmake", "-B",
                          work_ / "cpack"},
                         output),
              0)
        << output;
    return work_ / "cpack" /
           ("pellora_" + std::string(PELLORA_VERSION) + "_" + architecture_ + ".deb");
  }

  TemporaryDirectory workDirectory_{"pellora-package-XXXXXX"};
  const fs::path work_{workDirectory_.path()};
  std::string architecture_;
};

TEST_F(KioskPackageTest, IsADebianPackageWithTheBundleUnderOptThatLintianAcceptsAndThatRuns) {
  const fs::path deb = build();
  ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";
  std::string output;

  // What apt shows and decides by.
  const auto field = [&](const std::string& name) {
    std::string value;
    EXPECT_EQ(runCommand({"dpkg-deb", "--field", deb, name}, value), 0) << value;
    return trimmed(value);
  };
  EXPECT_EQ(field("Package"), "pellora");
  EXPECT_EQ(field("Version"), PELLORA_VERSION);
  EXPECT_EQ(field("Architecture"), architecture_);
  EXPECT_THAT(field("Maintainer"), HasSubstr("@"));
  EXPECT_THAT(field("Description"), StartsWith("order-status board"));
  // From dpkg-shlibdeps (what the executables and the modules link), and what is only loaded at
  // run time.
  EXPECT_THAT(
      field("Depends"),
      AllOf(HasSubstr("libc6"), HasSubstr("libgtk-3-0"), HasSubstr("libsystemd0"),
            HasSubstr("libsecret-1-0"), HasSubstr("libsoup-3.0-0"), HasSubstr("libcanberra0"),
            HasSubstr("libspeechd2"), HasSubstr("glib-networking"), HasSubstr("gnome-keyring | ")));

  ASSERT_EQ(runCommand({"dpkg-deb", "--contents", deb}, output), 0) << output;
  const auto contents = contentsOf(output);
  for (const char* path :
       {"/opt/pellora/pellora", "/opt/pellora/lib/libpellora_app.so",
        "/opt/pellora/lib/libpellora_embedding.so",
        "/opt/pellora/lib/libpellora_secret_store_plugin.so",
        "/opt/pellora/lib/libpellora_canberra.so", "/opt/pellora/lib/libpellora_speechd.so",
        "/usr/bin/pellora", "/usr/share/applications/app.pellora.Board.desktop",
        "/usr/share/icons/hicolor/scalable/apps/app.pellora.Board.svg",
        "/usr/share/metainfo/app.pellora.Board.metainfo.xml",
        "/usr/lib/systemd/user/pellora.service",
        "/usr/share/doc/pellora/examples/pellora-kiosk@.service",
        "/usr/share/doc/pellora/copyright", "/usr/share/doc/pellora/changelog.gz"}) {
    EXPECT_EQ(contents.count(path), 1u) << path << " is missing";
  }
  EXPECT_EQ(contents.at("/usr/bin/pellora").target, "/opt/pellora/pellora");
  EXPECT_EQ(contents.at("/opt/pellora/pellora").mode, "-rwxr-xr-x");
  for (const auto& [path, entry] : contents) {
    SCOPED_TRACE(path);
    EXPECT_EQ(entry.owner, "root/root");
    // Nobody but root may change what the board runs (links show rwx for everybody).
    if (!entry.mode.starts_with("l")) {
      EXPECT_NE(entry.mode[8], 'w');
    }
    // The bundle's own launcher files are the system's in this package.
    EXPECT_FALSE(path.starts_with("/opt/pellora/share/applications"));
    EXPECT_FALSE(path.starts_with("/opt/pellora/share/icons"));
    EXPECT_TRUE(path.starts_with("/opt/pellora") || path.starts_with("/usr") || path == "/" ||
                path == "/opt");
  }

  // --fail-on error: an error fails, warnings only show.
  EXPECT_EQ(runCommand({"lintian", "--fail-on", "error", "--allow-root", deb}, output), 0)
      << output;
  EXPECT_THAT(output, Not(HasSubstr("E: "))) << output;

  // Unpacked as dpkg would, into a throwaway root.
  const fs::path root = work_ / "root";
  ASSERT_EQ(runCommand({"dpkg-deb", "--extract", deb, root}, output), 0) << output;
  const fs::path entry = root / "usr/share/applications/app.pellora.Board.desktop";
  EXPECT_EQ(runCommand({"desktop-file-validate", entry}, output), 0) << output;
  g_autoptr(GKeyFile) desktop = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(desktop, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  g_autofree gchar* exec = g_key_file_get_string(desktop, "Desktop Entry", "Exec", nullptr);
  g_auto(GStrv) command = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &command, nullptr)) << exec;
  EXPECT_STREQ(command[0], "/opt/pellora/pellora");
  EXPECT_EQ(runCommand({"appstreamcli", "validate", "--no-net",
                        root / "usr/share/metainfo/app.pellora.Board.metainfo.xml"},
                       output),
            0)
      << output;
  // systemd's own reading of the units, which also looks for their programs: the board's in the
  // unpacked root (a copy of the user unit points there), cage on this machine. It reads an
  // unknown or malformed setting as a message and goes on.
  const fs::path units = work_ / "units";
  fs::create_directories(units / "runtime");
  fs::permissions(units / "runtime", fs::perms::owner_all);
  {
    std::ifstream in(root / "usr/lib/systemd/user/pellora.service");
    std::ofstream out(units / "pellora.service");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("ExecStart=/usr/bin/pellora ")) {
        line = "ExecStart=" + (root / "opt/pellora/pellora").string() +
               line.substr(std::string("ExecStart=/usr/bin/pellora").size());
      }
      out << line << "\n";
    }
  }
  EXPECT_EQ(runCommand({"systemd-analyze", "verify", "--user", units / "pellora.service"}, output,
                       {{"XDG_RUNTIME_DIR", units / "runtime"}}),
            0)
      << output;
  EXPECT_THAT(output, IsEmpty());
  fs::copy_file(root / "usr/share/doc/pellora/examples/pellora-kiosk@.service",
                units / "pellora-kiosk@tty1.service");
  EXPECT_EQ(runCommand({"systemd-analyze", "verify", units / "pellora-kiosk@tty1.service"}, output),
            0)
      << output;
  EXPECT_THAT(output, IsEmpty());

  ProgramProcess program(pellora({"--kiosk"}, root / "opt/pellora/pellora"));
  EXPECT_TRUE(program.waitForLine("route: /login", startLimit)) << program.errorOutput();
  const auto window = display.waitForMappedWindow(program.pid(), startLimit);
  ASSERT_TRUE(window) << program.errorOutput();
  EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
  EXPECT_THAT(program.errorOutput(), Not(HasSubstr("CRITICAL")));
}

}  // namespace
}  // namespace pellora::testing
