/*
 * Tests reading and writing the preference file in real temporary directories, checking both the
 * returned contents and what is left on disk. The file object gets a callback that describes the
 * environment and works out its path from that, so each test decides where the file belongs. Tests
 * that need damaged or blocked files put them there behind the object's back.
 */
#include "preferences/local_preference_file.h"

#include "file_fixtures.h"
#include "preferences/preference_location.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellora::preferences;
using pellora::testing::isDirectory;
using pellora::testing::listDirectory;
using pellora::testing::readFile;
using pellora::testing::runTask;
using pellora::testing::TemporaryDirectory;
using pellora::testing::writeFile;

namespace {

class LocalPreferenceFileTest : public ::testing::Test {
 protected:
  LocalPreferenceFileTest()
      : file([this] {
          return PreferenceEnvironment{data.path(), std::nullopt, "app.pellora.Board", "pellora"};
        }) {}

  std::string directory() const { return data.path("app.pellora.Board"); }
  std::string path() const { return directory() + "/preferences.json"; }

  // Must stay declared before the file object: the callback reads this path, and members are
  // destroyed in reverse order, so the directory outlives its user.
  TemporaryDirectory data;
  LocalPreferenceFile file;
};

TEST_F(LocalPreferenceFileTest, FirstReadCreatesTheDirectoryButNoFile) {
  const auto contents = runTask(file.read());
  EXPECT_EQ(contents.path, path());
  // A missing file is nullopt, which keeps it apart from a file that exists but is empty.
  EXPECT_EQ(contents.text, std::nullopt);
  EXPECT_TRUE(isDirectory(directory()));
  EXPECT_EQ(listDirectory(directory()), std::vector<std::string>{});
}

TEST_F(LocalPreferenceFileTest, WritesReplaceTheWholeFileAndLeaveNoTemporaryFile) {
  runTask(file.write(R"({"a":"1"})", false));
  runTask(file.write(R"({"b":"2"})", false));
  EXPECT_EQ(readFile(path()), R"({"b":"2"})");
  EXPECT_EQ(runTask(file.read()).text, R"({"b":"2"})");
  EXPECT_EQ(listDirectory(directory()), std::vector<std::string>{"preferences.json"});
}

TEST_F(LocalPreferenceFileTest, KeepingTheOldCopyLeavesOneCopyBesideTheNewFile) {
  // The read is here for its side effect: it creates the directory that writeFile needs.
  runTask(file.read());
  writeFile(path(), "{broken");
  runTask(file.write("{}", true));
  EXPECT_EQ(readFile(path()), "{}");
  EXPECT_EQ(readFile(path() + ".unreadable"), "{broken");

  // A second damaged file replaces the earlier copy, so copies do not pile up.
  writeFile(path(), "{broken again");
  runTask(file.write("{}", true));
  EXPECT_EQ(readFile(path() + ".unreadable"), "{broken again");
  EXPECT_EQ(listDirectory(directory()),
            (std::vector<std::string>{"preferences.json", "preferences.json.unreadable"}));
}

TEST_F(LocalPreferenceFileTest, KeepingACopyOfNoFileMakesNone) {
  runTask(file.write("{}", true));
  EXPECT_EQ(listDirectory(directory()), std::vector<std::string>{"preferences.json"});
}

TEST_F(LocalPreferenceFileTest, AFileThatCannotBeReadIsAnError) {
  runTask(file.read());
  // A directory in the file's place makes reading fail even for root, which permission bits would
  // not.
  g_mkdir(path().c_str(), 0700);
  try {
    runTask(file.read());
    // FAIL returns from the test instead of throwing, so the handlers below do not swallow it.
    FAIL() << "no error";
  } catch (const NoPreferenceLocation&) {
    FAIL() << "reported as no location";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(path()), std::string::npos) << e.what();
  }
}

TEST(LocalPreferenceFile, WithoutALocationReadAndWriteThrowNoPreferenceLocation) {
  LocalPreferenceFile file([] {
    return PreferenceEnvironment{std::nullopt, std::nullopt, "app.pellora.Board", "p"};
  });
  EXPECT_THROW(runTask(file.read()), NoPreferenceLocation);
  EXPECT_THROW(runTask(file.write("{}", false)), NoPreferenceLocation);
}

TEST(LocalPreferenceFile, ResolvesTheLocationAtEveryAccess) {
  const TemporaryDirectory data;
  g_mkdir(data.path("pellora").c_str(), 0700);
  std::string id = "app.pellora.Board";
  LocalPreferenceFile file([&] {
    return PreferenceEnvironment{data.path(), std::nullopt, id, "pellora"};
  });

  // At first just the executable's directory exists, so the write goes there. Once the
  // identifier's directory appears, the same object writes there, which a remembered path would
  // prevent.
  runTask(file.write("1", false));
  EXPECT_EQ(readFile(data.path("pellora/preferences.json")), "1");
  g_mkdir(data.path(id).c_str(), 0700);
  runTask(file.write("2", false));
  EXPECT_EQ(readFile(data.path(id + "/preferences.json")), "2");
}

}  // namespace
