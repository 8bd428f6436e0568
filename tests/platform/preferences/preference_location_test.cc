/*
 * Checks how the preference directory is chosen: the user data directory comes from XDG_DATA_HOME
 * or HOME, and below it a directory named after the application identifier or the executable. Most
 * tests pass the environment in as a plain value and so do not depend on the machine's own
 * settings; the last one reads the real process environment. Choosing a directory may also create
 * it, so the tests list the disk as well as the returned path.
 */
#include "preferences/preference_location.h"

#include "file_fixtures.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace pellora::preferences;
using pellora::testing::isDirectory;
using pellora::testing::listDirectory;
using pellora::testing::ScopedVariable;
using pellora::testing::TemporaryDirectory;
using pellora::testing::writeFile;

namespace {

constexpr const char* applicationId = "app.pellora.Board";
constexpr const char* executable = "pellora";

// HOME stays unset, so the given data home alone decides the location. Passing nullopt as the
// identifier stands for a process without one.
PreferenceEnvironment environmentIn(const std::string& dataHome,
                                    std::optional<std::string> id = applicationId) {
  return {dataHome, std::nullopt, std::move(id), executable};
}

TEST(UserDataDirectory, FollowsTheXdgRules) {
  struct Case {
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  // An empty variable counts as unset: "" with /home/ann falls back to /home/ann/.local/share, and
  // an empty HOME leaves no directory at all.
  const std::vector<Case> cases{
      {"/data", "/home/ann", "/data"},
      {"/data", std::nullopt, "/data"},
      {"", "/home/ann", "/home/ann/.local/share"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share"},
      // Relative paths are invalid by the rules and ignored.
      {"data", "/home/ann", "/home/ann/.local/share"},
      {std::nullopt, "", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(userDataDirectory({c.xdgDataHome, c.home, applicationId, executable}), c.expected)
        << c.xdgDataHome.value_or("(unset)") << " / " << c.home.value_or("(unset)");
  }
}

TEST(PreferenceDirectory, PrefersTheIdentifiersDirectoryThenTheExecutablesThenCreatesOne) {
  struct Case {
    std::vector<std::string> existing;
    std::optional<std::string> applicationId;
    std::string expected;
  };
  // An existing directory beats a missing one, and the identifier wins when both exist or neither
  // does. Without an identifier its directory is passed over even if it exists, as in the last
  // row, where the executable's directory is created beside it.
  const std::vector<Case> cases{
      {{}, applicationId, applicationId},
      {{executable}, applicationId, executable},
      {{applicationId, executable}, applicationId, applicationId},
      {{}, std::nullopt, executable},
      {{applicationId}, std::nullopt, executable},
  };
  for (const auto& c : cases) {
    const TemporaryDirectory data;
    for (const auto& name : c.existing) g_mkdir(data.path(name).c_str(), 0700);

    EXPECT_EQ(preferenceDirectory(environmentIn(data.path(), c.applicationId)),
              data.path(c.expected));
    // Only the chosen directory is made; the other candidate stays absent.
    std::vector<std::string> expectedNames = c.existing;
    // The chosen name is added just when it was not there before. With "pellora" existing and
    // chosen, the list stays at one name; in the last row it grows to two.
    if (std::find(expectedNames.begin(), expectedNames.end(), c.expected) == expectedNames.end()) {
      expectedNames.push_back(c.expected);
    }
    // The vectors are compared in order, so the expected names are sorted to match the listing.
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(listDirectory(data.path()), expectedNames) << "expected " << c.expected;
  }
}

TEST(PreferenceDirectory, CreatesMissingParents) {
  const TemporaryDirectory root;
  // None of these three levels exists yet.
  const auto dataHome = root.path("a/b/share");
  EXPECT_EQ(preferenceDirectory(environmentIn(dataHome)), dataHome + "/" + applicationId);
  EXPECT_TRUE(isDirectory(dataHome + "/" + applicationId));
}

TEST(PreferenceDirectory, WithoutALocationThrowsNoPreferenceLocation) {
  EXPECT_THROW(preferenceDirectory({std::nullopt, std::nullopt, applicationId, executable}),
               NoPreferenceLocation);
  // Empty strings give no location either, just like unset variables.
  EXPECT_THROW(preferenceDirectory({"", "", applicationId, executable}), NoPreferenceLocation);
  const TemporaryDirectory data;
  // Here the data directory is known, but there is neither an identifier nor an executable name to
  // call the subdirectory by. The listing below shows that nothing was created on the way.
  EXPECT_THROW(preferenceDirectory({data.path(), std::nullopt, std::nullopt, std::nullopt}),
               NoPreferenceLocation);
  EXPECT_EQ(listDirectory(data.path()), std::vector<std::string>{});
}

TEST(PreferenceDirectory, ADirectoryThatCannotBeCreatedIsAnotherError) {
  const TemporaryDirectory root;
  // A regular file where a parent directory is needed makes creation fail, although a location was
  // found. That has to be told apart from having none, and the message must name the path.
  writeFile(root.path("file"), "x");
  try {
    preferenceDirectory(environmentIn(root.path("file/share")));
    FAIL() << "no error";
  } catch (const NoPreferenceLocation&) {
    FAIL() << "reported as no location";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(root.path("file/share")), std::string::npos) << e.what();
  }
}

TEST(ExecutableName, IsTheBaseNameWithoutExtension) {
  // The extension is cut from the last path component alone, so the dot in "v1.2" does no harm,
  // and a leading dot is part of the name. Linux appends " (deleted)" to the link of a running
  // executable whose file was removed, so that suffix is dropped too. A path ending in a slash has
  // no base name.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"/usr/bin/pellora", "pellora"},    {"/opt/pellora/pellora.bin", "pellora"},
      {"/opt/v1.2/pellora", "pellora"},   {"/usr/bin/pellora (deleted)", "pellora"},
      {"/home/ann/.pellora", ".pellora"}, {"pellora", "pellora"},
      {"/usr/bin/", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(executableNameFromPath(path), expected) << path;
  }
}

TEST(PreferenceEnvironment, IsTakenFromTheProcessAndGio) {
  const ScopedVariable xdg("XDG_DATA_HOME", "/data");
  // Passing nullopt unsets the variable while this object lives.
  const ScopedVariable home("HOME", std::nullopt);

  auto environment = PreferenceEnvironment::current();
  EXPECT_EQ(environment.xdgDataHome, "/data");
  EXPECT_EQ(environment.home, std::nullopt);
  EXPECT_EQ(environment.applicationId, std::nullopt);
  // This test's own executable.
  EXPECT_EQ(environment.executableName, "preferences_test");

  GApplication* application = g_application_new("app.pellora.Test", G_APPLICATION_DEFAULT_FLAGS);
  g_application_set_default(application);
  environment = PreferenceEnvironment::current();
  // The default application is global to the process, so it is cleared again; the check for a
  // missing identifier above relies on there being none.
  g_application_set_default(nullptr);
  g_object_unref(application);
  EXPECT_EQ(environment.applicationId, "app.pellora.Test");
}

}  // namespace
