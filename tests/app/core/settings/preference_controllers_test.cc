/*
 * Runs the settings controllers against a real preferences file in a temporary data home and
 * checks three things together: the value shown, the text of the file and the lines printed on
 * standard error. A test usually writes the file, initializes the controllers, makes a choice and
 * reads the file back. The sandbox lasts for the whole test while the container can be replaced,
 * which is how a second start of the program is played. Tasks do nothing until started, so tests
 * can overlap a read with a choice, or two saves, by starting both before running either to its
 * end.
 */
#include "app/core/settings/board_preferences_sandbox.h"
#include "core/settings/announcement_notifier.h"
#include "core/settings/app_settings_storage.h"
#include "core/settings/locale_notifier.h"
#include "core/settings/number_size_notifier.h"
#include "core/settings/palette_notifier.h"
#include "core/settings/theme_mode_notifier.h"
#include "preferences/preference_environment.h"
#include "run_task.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace pellora;
using pellora::testing::isDirectory;
using pellora::testing::listDirectory;
using pellora::testing::readFile;
using pellora::testing::runTask;
using pellora::testing::runUntil;
using pellora::testing::ScopedVariable;
using pellora::testing::writeFile;
using ::testing::HasSubstr;

namespace {

using Names = std::vector<std::string>;

// The program as it starts: the production providers in the preferences' sandbox.
class PreferenceControllersTest : public ::testing::Test {
 protected:
  std::string directory() const { return sandbox.directory(); }
  std::string file() const { return sandbox.file(); }
  void writePreferences(const std::string& text) {
    // The result is ignored because the directory may be there already, as when a test writes
    // several files in turn; creating it first matters, since writing the file does not depend on
    // an earlier start having made it.
    g_mkdir(directory().c_str(), 0700);
    writeFile(file(), text);
  }

  // A new process: the file is read again.
  void restart() {
    // The old container is destroyed before the new one is built, so the two never exist side by
    // side. The sandbox stays, and with it the files and the lines printed so far.
    container.reset();
    container = std::make_unique<providers::ProviderContainer>();
  }
  // The start sequence's order.
  void initializeAll() {
    // Each controller finishes before the next begins, so this does not cover overlapping reads.
    runTask(container->notifier(themeModeProvider)->initialize());
    runTask(container->notifier(localeProvider)->initialize());
    runTask(container->notifier(paletteProvider)->initialize());
  }
  // Runs a task that has already been started to its end.
  template <class T>
  static T finish(async::Task<T>& task) {
    // The caller must have started the task, as nothing here does. The loop is turned until the
    // task is done; giving up throws, so a task that hangs fails the test instead of having its
    // result read too early.
    if (!runUntil([&] { return task.done(); })) throw std::runtime_error("task did not finish");
    return task.result();
  }

  // Declared before the container, so the environment is redirected before any provider exists,
  // and the container is destroyed while the sandbox still stands.
  pellora::testing::BoardPreferencesSandbox sandbox;
  std::unique_ptr<providers::ProviderContainer> container =
      std::make_unique<providers::ProviderContainer>();
};

TEST_F(PreferenceControllersTest, FreshStartUsesTheDefaultsAndCreatesTheDirectoryButNoFile) {
  initializeAll();
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::system);
  EXPECT_EQ(container->read(paletteProvider), AppPalette::blue);
  EXPECT_EQ(container->read(localeProvider), std::nullopt);
  EXPECT_TRUE(isDirectory(directory()));
  // Reading makes the directory but leaves no file; the file appears only with the first save.
  EXPECT_EQ(listDirectory(directory()), Names{});
  EXPECT_EQ(sandbox.printed, Names{});
}

TEST_F(PreferenceControllersTest, StartTakesTheStoredValues) {
  writePreferences(R"({"pellora.settings_theme_mode":"light","pellora.settings_palette":"warm",)"
                   R"("pellora.settings_locale_code":"hu"})");
  initializeAll();
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::light);
  EXPECT_EQ(container->read(paletteProvider), AppPalette::warm);
  EXPECT_EQ(container->read(localeProvider), view::Locale("hu"));
}

TEST_F(PreferenceControllersTest, ChoosingDarkShowsAtOnceThenWritesThePrefixedMemberBesideOthers) {
  writePreferences(R"({"window":{"width":800},"pellora.settings_palette":"green"})");
  initializeAll();
  std::vector<ThemeMode> shown;
  const auto subscription = container->listen(
      themeModeProvider, [&shown](ThemeMode, ThemeMode next) { shown.push_back(next); });

  auto choice = container->notifier(themeModeProvider)->setThemeMode(ThemeMode::dark);
  // start() runs the task up to its first wait. The new mode must be shown by then, so the choice
  // does not wait for the disk.
  choice.start();
  EXPECT_EQ(shown, std::vector<ThemeMode>{ThemeMode::dark});
  EXPECT_FALSE(choice.done());  // the save finishes on a later turn of the loop

  finish(choice);
  // The whole text is compared: members this program does not know, such as window, keep their
  // value and place, and the new member is added at the end.
  EXPECT_EQ(readFile(file()), R"({"window":{"width":800},"pellora.settings_palette":"green",)"
                              R"("pellora.settings_theme_mode":"dark"})");
  // Nothing else may remain in the directory after a save, such as a temporary file.
  EXPECT_EQ(listDirectory(directory()), Names{"preferences.json"});

  restart();
  initializeAll();
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::dark);
  EXPECT_EQ(container->read(paletteProvider), AppPalette::green);
}

TEST_F(PreferenceControllersTest, NamesMatchOnlyExactly) {
  // One value differs in case, the other by a trailing space. Both count as unknown names: the
  // defaults apply, no line is printed and the file stays as it was.
  const std::string stored =
      R"({"pellora.settings_palette":"Green","pellora.settings_theme_mode":"dark "})";
  writePreferences(stored);
  initializeAll();
  EXPECT_EQ(container->read(paletteProvider), AppPalette::blue);
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::system);
  EXPECT_EQ(sandbox.printed, Names{});
  EXPECT_EQ(readFile(file()), stored);
}

TEST_F(PreferenceControllersTest, TwoQuickPaletteChangesLeaveTheSecond) {
  initializeAll();
  const auto notifier = container->notifier(paletteProvider);
  auto first = notifier->setPalette(AppPalette::warm);
  auto second = notifier->setPalette(AppPalette::green);
  // Both are started before either is finished, so the saves overlap. The later choice has to win
  // on screen and in the file, whatever the order in which the writes end.
  first.start();
  second.start();
  finish(first);
  finish(second);
  EXPECT_EQ(container->read(paletteProvider), AppPalette::green);
  EXPECT_EQ(readFile(file()), R"({"pellora.settings_palette":"green"})");
}

TEST_F(PreferenceControllersTest, AChoiceMadeWhileStartReadsTheFileIsNotUndone) {
  writePreferences(R"({"pellora.settings_palette":"warm"})");
  const auto notifier = container->notifier(paletteProvider);
  auto start = notifier->initialize();
  // The start is left waiting on its read while green is chosen. When it then finishes with the
  // stored warm, it must not replace the newer choice.
  start.start();
  auto choice = notifier->setPalette(AppPalette::green);
  choice.start();
  finish(start);
  finish(choice);
  EXPECT_EQ(container->read(paletteProvider), AppPalette::green);
  EXPECT_EQ(readFile(file()), R"({"pellora.settings_palette":"green"})");
}

TEST_F(PreferenceControllersTest, TheExecutablesDirectoryIsUsedWhenOnlyItExists) {
  const auto executable = preferences::PreferenceEnvironment::current().executableName;
  ASSERT_TRUE(executable);
  // Only the directory named after the executable is created; the one named after the
  // application's identifier does not exist here.
  const auto byExecutable = sandbox.dataHome(*executable);
  g_mkdir(byExecutable.c_str(), 0700);
  writeFile(byExecutable + "/preferences.json", R"({"pellora.settings_palette":"warm"})");

  initializeAll();
  EXPECT_EQ(container->read(paletteProvider), AppPalette::warm);
  runTask(container->notifier(paletteProvider)->setPalette(AppPalette::green));
  EXPECT_EQ(readFile(byExecutable + "/preferences.json"),
            R"({"pellora.settings_palette":"green"})");
  // The save went to the directory that was read, and no second one was created under the
  // identifier.
  EXPECT_EQ(listDirectory(sandbox.dataHome()), Names{*executable});
}

TEST_F(PreferenceControllersTest, AnUnreadableFileStartsWithDefaultsAndIsKeptOnceAtTheNextSave) {
  struct Case {
    const char* name;
    std::string stored;
    ThemeMode mode;
    AppPalette palette;
    std::string afterChoosingDark;
  };
  // The first text lacks its closing brace, so nothing in it can be used and even the warm palette
  // falls back to blue. The second is valid JSON with one member of the wrong type: only the theme
  // mode is lost, and warm is still read.
  const std::vector<Case> cases{
      {"invalid JSON", R"({"pellora.settings_palette":"warm")", ThemeMode::system, AppPalette::blue,
       R"({"pellora.settings_theme_mode":"dark"})"},
      {"a number for the theme mode",
       R"({"pellora.settings_theme_mode":1,"pellora.settings_palette":"warm"})", ThemeMode::system,
       AppPalette::warm,
       R"({"pellora.settings_theme_mode":"dark","pellora.settings_palette":"warm"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the copy kept in the previous case, so the copy checked below must come from this
    // one. On the first pass there is nothing to remove.
    g_remove((file() + ".unreadable").c_str());
    writePreferences(c.stored);
    restart();
    sandbox.printed.clear();

    initializeAll();
    EXPECT_EQ(container->read(themeModeProvider), c.mode);
    EXPECT_EQ(container->read(paletteProvider), c.palette);
    // Three controllers were initialized, yet the file is reported once, by its path, and starting
    // does not change it.
    ASSERT_EQ(sandbox.printed.size(), 1u);
    EXPECT_THAT(sandbox.printed[0], HasSubstr(file()));
    EXPECT_EQ(readFile(file()), c.stored);

    // Two saves on purpose: the first sets the unreadable file aside, and the second must not
    // replace that copy with the readable file the first one wrote. The copy still equal to the
    // stored text shows this.
    runTask(container->notifier(themeModeProvider)->setThemeMode(ThemeMode::dark));
    runTask(container->notifier(themeModeProvider)->setThemeMode(ThemeMode::light));
    EXPECT_EQ(readFile(file() + ".unreadable"), c.stored);
    EXPECT_EQ(listDirectory(directory()),
              (Names{"preferences.json", "preferences.json.unreadable"}));
    EXPECT_EQ(sandbox.printed.size(), 1u);
  }
}

TEST_F(PreferenceControllersTest, WithoutHomeTheBoardStartsWithDefaultsAndSaysOnceItCannotSave) {
  // With neither variable there is no place for the preferences. The sandbox's own directory still
  // exists, which lets the end of the test check that nothing was written there.
  const ScopedVariable noHome("HOME", std::nullopt);
  const ScopedVariable noDataHome("XDG_DATA_HOME", std::nullopt);
  initializeAll();
  EXPECT_EQ(container->read(themeModeProvider), ThemeMode::system);
  EXPECT_EQ(container->read(paletteProvider), AppPalette::blue);

  runTask(container->notifier(paletteProvider)->setPalette(AppPalette::green));
  runTask(container->notifier(themeModeProvider)->setThemeMode(ThemeMode::dark));
  // The choice holds for the running program even though it is not stored, and two failed saves
  // give one line between them.
  EXPECT_EQ(container->read(paletteProvider), AppPalette::green);
  ASSERT_EQ(sandbox.printed.size(), 1u);
  EXPECT_THAT(sandbox.printed[0], HasSubstr("cannot be saved"));
  EXPECT_EQ(listDirectory(sandbox.dataHome()), Names{});
}

TEST_F(PreferenceControllersTest, TheStoredLanguageCodeBecomesTheLocaleUnchanged) {
  // An empty code means no chosen locale, not a locale with an empty name. A key without the
  // pellora. prefix is not read at all.
  const std::vector<std::pair<std::string, std::optional<view::Locale>>> cases{
      {R"({"pellora.settings_locale_code":"hu"})", view::Locale("hu")},
      {R"({"pellora.settings_locale_code":"en"})", view::Locale("en")},
      {R"({"pellora.settings_locale_code":""})", std::nullopt},
      {R"({"settings_locale_code":"hu"})", std::nullopt},
  };
  for (const auto& [stored, expected] : cases) {
    writePreferences(stored);
    restart();
    runTask(container->notifier(localeProvider)->initialize());
    EXPECT_EQ(container->read(localeProvider), expected) << stored;
  }
}

TEST(PreferenceNames, AreTheStoredFormsAndMatchExactly) {
  // Going from value to name and back must give the same value; otherwise a saved choice would be
  // lost at the next start.
  for (const auto mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
    EXPECT_EQ(themeModeFromName(themeModeName(mode)), mode);
  }
  for (const auto palette : {AppPalette::warm, AppPalette::blue, AppPalette::green}) {
    EXPECT_EQ(appPaletteFromName(appPaletteName(palette)), palette);
  }
  EXPECT_EQ(themeModeName(ThemeMode::system), "system");
  EXPECT_EQ(appPaletteName(AppPalette::warm), "warm");
  // The last text is a palette's name, and the palette list below ends with a theme mode's, so
  // neither parser may accept the other's names.
  for (const char* text : {"System", "DARK", " light", "", "blue"}) {
    EXPECT_EQ(themeModeFromName(text), std::nullopt) << text;
  }
  for (const char* text : {"Warm", "green ", "", "red", "dark"}) {
    EXPECT_EQ(appPaletteFromName(text), std::nullopt) << text;
  }
}

}  // namespace

// The announcement and the number size: every stored name; a text that names nothing (another
// case) or a member of another type gives the default and one line each.
TEST_F(PreferenceControllersTest, AnnouncementAndNumberSizeReadTheirNamesAndSaveTheChoice) {
  // lines counts what both initialize() calls print together: "Voice" and "huge" give one line
  // each, so 2. This differs from the palette and the theme mode, whose unknown names are passed
  // over silently.
  const struct {
    const char* stored;
    Announcement announcement;
    NumberSize size;
    std::size_t lines;
  } cases[] = {
      {R"({})", Announcement::chime, NumberSize::normal, 0},
      {R"({"pellora.settings_announcement":"silent","pellora.settings_number_size":"large"})",
       Announcement::silent, NumberSize::large, 0},
      {R"({"pellora.settings_announcement":"voice","pellora.settings_number_size":"extra_large"})",
       Announcement::voice, NumberSize::extraLarge, 0},
      {R"({"pellora.settings_announcement":"Voice","pellora.settings_number_size":"huge"})",
       Announcement::chime, NumberSize::normal, 2},
      // The store itself reports members that are no text, in one line.
      {R"({"pellora.settings_announcement":3,"pellora.settings_number_size":null})",
       Announcement::chime, NumberSize::normal, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    writePreferences(c.stored);
    restart();
    sandbox.printed.clear();
    runTask(container->notifier(announcementProvider)->initialize());
    runTask(container->notifier(numberSizeProvider)->initialize());
    EXPECT_EQ(container->read(announcementProvider), c.announcement);
    EXPECT_EQ(container->read(numberSizeProvider), c.size);
    EXPECT_EQ(sandbox.printed.size(), c.lines) << ::testing::PrintToString(sandbox.printed);
  }

  // The file still holds the last case's number and null, so these saves also show that members of
  // the wrong type are replaced.
  runTask(container->notifier(announcementProvider)->set(Announcement::voice));
  runTask(container->notifier(numberSizeProvider)->set(NumberSize::extraLarge));
  // A missing file becomes an empty text, so the checks below fail with a message instead of
  // reading an empty optional.
  const std::string saved = readFile(file()).value_or("");
  EXPECT_THAT(saved, HasSubstr(R"("pellora.settings_announcement":"voice")"));
  EXPECT_THAT(saved, HasSubstr(R"("pellora.settings_number_size":"extra_large")"));
}
