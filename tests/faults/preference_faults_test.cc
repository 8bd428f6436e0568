// Saving a choice when the disk will not take it: a preference directory that cannot be written,
// and a full disk. The choice stays in force (the screen shows it), one line says that saving
// failed and why, and the file keeps what it held, byte for byte, with nothing left beside it.
// Once the fault is over, the next save writes every value in force, the one that failed too.
//
// The production preference controllers, store and file in a temporary XDG_DATA_HOME.
#include "app/core/settings/board_preferences_sandbox.h"
#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "run_task.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora {
namespace {

using pellora::testing::listDirectory;
using pellora::testing::readFile;
using pellora::testing::runTask;
using pellora::testing::writeFile;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

// A fault of the file system while it lives; `unavailable` says why it could not be made.
class Fault {
 public:
  virtual ~Fault() = default;
  std::optional<std::string> unavailable;
};

// No new file can be made in `directory`. A mode of 0500 does that, except for root, which
// writes anyway: then the directory is made immutable, which holds for root too.
class UnwritableDirectory final : public Fault {
 public:
  explicit UnwritableDirectory(std::string directory) : directory_(std::move(directory)) {
    if (geteuid() != 0) {
      chmod(directory_.c_str(), 0500);
      moded_ = true;
    } else if (!setImmutable(true)) {
      unavailable =
          "running as root, where a mode of 0500 does not stop writes, and the "
          "directory cannot be made immutable here: " +
          std::string(std::strerror(errno));
      return;
    }
    // Whatever was done, it must really stop a new file.
    const std::string probe = directory_ + "/probe";
    const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) {
      close(fd);
      unlink(probe.c_str());
      unavailable = "new files can still be made in the directory";
    }
  }
  ~UnwritableDirectory() override {
    if (moded_) chmod(directory_.c_str(), 0700);
    if (immutable_) setImmutable(false);
  }

 private:
  bool setImmutable(bool on) {
    const int fd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int error = errno;
    close(fd);
    errno = error;
    if (done) immutable_ = on;
    return done;
  }

  std::string directory_;
  bool moded_ = false;
  bool immutable_ = false;
};

// A full disk, without mounting anything: no file of this process may grow beyond a few bytes,
// so the write stops part-way (EFBIG where a full disk gives ENOSPC) and the file is left short.
class FullDisk final : public Fault {
 public:
  FullDisk() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousHandler_);
    getrlimit(RLIMIT_FSIZE, &previousLimit_);
    rlimit limit = previousLimit_;
    limit.rlim_cur = 16;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      unavailable = std::string("cannot limit the file size: ") + std::strerror(errno);
    }
  }
  ~FullDisk() override {
    setrlimit(RLIMIT_FSIZE, &previousLimit_);
    sigaction(SIGXFSZ, &previousHandler_, nullptr);
  }

 private:
  struct sigaction previousHandler_ {};
  rlimit previousLimit_{};
};

class PreferenceFaultsTest : public ::testing::Test {
 protected:
  std::string directory() const { return sandbox_.directory(); }
  std::string file() const { return sandbox_.file(); }

  providers::ProviderContainer& container() { return *container_; }

  // A new process: the file is read again, in the start's order.
  void start() {
    container_ = std::make_unique<providers::ProviderContainer>();
    runTask(container_->notifier(themeModeProvider)->initialize());
    runTask(container_->notifier(paletteProvider)->initialize());
  }

  // A board that has run with a few choices made, the fault, two choices under it, the fault's
  // end and one more choice.
  void chooseThroughAFault(const std::function<std::unique_ptr<Fault>()>& makeFault) {
    g_mkdir(directory().c_str(), 0700);
    const std::string stored = R"({"window":{"width":800},"pellora.settings_palette":"warm",)"
                               R"("pellora.settings_theme_mode":"dark"})";
    writeFile(file(), stored);
    start();
    ASSERT_EQ(container_->read(paletteProvider), AppPalette::warm);

    {
      const auto fault = makeFault();
      if (fault->unavailable) GTEST_SKIP() << *fault->unavailable;
      runTask(container_->notifier(paletteProvider)->setPalette(AppPalette::green));
      runTask(container_->notifier(themeModeProvider)->setThemeMode(ThemeMode::light));
    }
    EXPECT_EQ(container_->read(paletteProvider), AppPalette::green);
    EXPECT_EQ(container_->read(themeModeProvider), ThemeMode::light);
    ASSERT_EQ(sandbox_.printed.size(), 2u);
    for (const auto& line : sandbox_.printed) {
      EXPECT_THAT(line, HasSubstr("[Preferences] saving failed: "));
    }
    EXPECT_EQ(readFile(file()), stored);
    EXPECT_EQ(listDirectory(directory()), Names{"preferences.json"});

    runTask(container_->notifier(themeModeProvider)->setThemeMode(ThemeMode::system));
    EXPECT_EQ(readFile(file()), R"({"window":{"width":800},"pellora.settings_palette":"green",)"
                                R"("pellora.settings_theme_mode":"system"})");
    start();
    EXPECT_EQ(container_->read(paletteProvider), AppPalette::green);
    EXPECT_EQ(container_->read(themeModeProvider), ThemeMode::system);
    EXPECT_EQ(sandbox_.printed.size(), 2u);
  }

 private:
  // Declared first: the container goes before the sandbox it reads from.
  pellora::testing::BoardPreferencesSandbox sandbox_;
  std::unique_ptr<providers::ProviderContainer> container_;
};

TEST_F(PreferenceFaultsTest, AnUnwritableDirectoryKeepsTheChoiceAndTheFileWhole) {
  chooseThroughAFault([this] { return std::make_unique<UnwritableDirectory>(directory()); });
}

TEST_F(PreferenceFaultsTest, AFullDiskKeepsTheChoiceAndTheFileWhole) {
  chooseThroughAFault([] { return std::make_unique<FullDisk>(); });
}

// A file with one member that cannot be read is set aside at the next save, yet its palette was
// read and used: a save that fails must leave it where the next start looks.
TEST_F(PreferenceFaultsTest, AFullDiskWhileSettingAsideAPartlyReadFileKeepsIt) {
  g_mkdir(directory().c_str(), 0700);
  const std::string stored =
      R"({"pellora.settings_palette":"green","pellora.settings_theme_mode":1})";
  writeFile(file(), stored);
  start();
  ASSERT_EQ(container().read(paletteProvider), AppPalette::green);
  {
    FullDisk fault;
    if (fault.unavailable) GTEST_SKIP() << *fault.unavailable;
    runTask(container().notifier(themeModeProvider)->setThemeMode(ThemeMode::dark));
  }
  EXPECT_EQ(readFile(file()), stored);
  start();
  EXPECT_EQ(container().read(paletteProvider), AppPalette::green);

  runTask(container().notifier(themeModeProvider)->setThemeMode(ThemeMode::dark));
  EXPECT_EQ(readFile(file() + ".unreadable"), stored);
  EXPECT_EQ(readFile(file()),
            R"({"pellora.settings_palette":"green","pellora.settings_theme_mode":"dark"})");
}

}  // namespace
}  // namespace pellora
