/*
 * Starts the built desktop program as a child process and judges it from outside, by its trace
 * lines, error output, exit status and the windows it maps on the test display. The program runs
 * concurrently with the test, so a case first waits for a trace line, a mapped window or the exit,
 * and only then reads the collected output. Constructing a `ProgramProcess` from the launch that
 * `pellora()` describes is what starts it, so stored sessions, environment changes and an
 * announced window manager have to be in place before that.
 */
#include "async/clock.h"
#include "pellora_test.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace pellora::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Takes the lines collected so far without waiting, so callers wait for a later event first. Order
// and duplicates are kept: a detour through another page shows up as an extra element.
std::vector<std::string> routes(ProgramProcess& program) {
  std::vector<std::string> found;
  // Both iterators must belong to one container, so this relies on `lines()` returning a
  // reference.
  std::copy_if(program.lines().begin(), program.lines().end(), std::back_inserter(found),
               [](const std::string& line) { return line.starts_with("route: "); });
  return found;
}

// The trace holds the arguments as a JSON array behind the prefix, so spaces and commas inside an
// argument survive the trip.
std::vector<std::string> entryArguments(ProgramProcess& program) {
  const std::string prefix = "entry-arguments: ";
  const auto line = program.waitForLineStartingWith(prefix, startLimit);
  // A timeout gives one placeholder entry, not an empty list, because an empty list is the correct
  // answer for a start without arguments.
  if (!line) return {"(the entry routine never ran)"};
  return nlohmann::json::parse(line->substr(prefix.size())).get<std::vector<std::string>>();
}

// The files mapped into process `pid`, one line each.
std::string mappedFiles(GPid pid) {
  gchar* maps = nullptr;
  if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/maps").c_str(), &maps, nullptr,
                           nullptr)) {
    // On failure GLib leaves no buffer behind, so there is nothing to free here.
    return {};
  }
  std::string text(maps);
  g_free(maps);
  return text;
}

using DesktopRunnerTest = PelloraTest;

TEST_F(DesktopRunnerTest, ShowsA1280x720WindowTitledPelloraOnlyOnceTheFirstFrameIsDrawn) {
  ProgramProcess program(pellora());
  std::optional<std::vector<std::string>> linesWhenMapped;
  display.observeMaps([&](GPid pid) {
    // Only the first map of this process counts. The lines are copied at that moment, as the
    // program's own list goes on growing afterwards.
    if (pid == program.pid() && !linesWhenMapped) linesWhenMapped = program.lines();
  });

  const auto window = display.waitForMappedWindow(program.pid(), startLimit);
  ASSERT_TRUE(window) << program.errorOutput();
  // The trace line is written before the window is asked to show, so it is in the pipe when
  // the map arrives, or the window came first.
  EXPECT_THAT(*linesWhenMapped, Contains("first-frame"));
  EXPECT_EQ(display.title(*window), "pellora");
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(display.size(*window), (X11Display::Size{1280, 720}));
  EXPECT_FALSE(display.drawsOwnTitleBar(*window))
      << "under a window manager other than GNOME Shell, its title bar is the window's";
  // It draws with cairo alone: no OpenGL driver (tens of megabytes on a machine without a GPU).
  EXPECT_THAT(mappedFiles(program.pid()), Not(HasSubstr("libGLX")));

  EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
  // Counted after the close, so a second "first-frame" at any time in the run fails the case.
  EXPECT_EQ(std::count(program.lines().begin(), program.lines().end(), "first-frame"), 1);
  EXPECT_THAT(program.errorOutput(), Not(HasSubstr("WARNING")));
  EXPECT_THAT(program.errorOutput(), Not(HasSubstr("CRITICAL")));
}

TEST_F(DesktopRunnerTest, UnderGnomeShellTheWindowHasAHeaderBarOfItsOwn) {
  const auto gnomeShell = display.announceWindowManager("GNOME Shell");
  ProgramProcess program(pellora());

  const auto window = display.waitForMappedWindow(program.pid(), startLimit);
  ASSERT_TRUE(window) << program.errorOutput();
  EXPECT_TRUE(display.drawsOwnTitleBar(*window));
  EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
}

TEST_F(DesktopRunnerTest, WithoutAStoredSessionEndsOnTheSignInPage) {
  ProgramProcess program(pellora());

  ASSERT_TRUE(program.waitForLine("first-frame", startLimit)) << program.errorOutput();
  EXPECT_THAT(routes(program), ElementsAre("route: /login"));
  // The plugin the host registered serves the token store, not a store of the library's own.
  EXPECT_THAT(program.errorOutput(), Not(HasSubstr("secret-store plugin")));
}

TEST_F(DesktopRunnerTest, WithAStoredUnexpiredSessionEndsOnTheBoardWithoutBuildingSignIn) {
  storeSession(async::clock().now() + std::chrono::minutes(30));
  ProgramProcess program(pellora());

  const auto window = display.waitForMappedWindow(program.pid(), startLimit);
  ASSERT_TRUE(window) << program.errorOutput();
  // One exact element also rules out a detour: `/login` followed by `/home` would be two.
  EXPECT_THAT(routes(program), ElementsAre("route: /home"));
  EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
}

TEST_F(DesktopRunnerTest, HandsItsArgumentsToTheEntryRoutineUnchanged) {
  // The second argument has a space, a comma and a non-ASCII letter, which would expose splitting
  // or re-encoding on the way.
  ProgramProcess withArguments(pellora({"--kiosk", "two words, ű"}));
  ProgramProcess withoutArguments(pellora());

  EXPECT_THAT(entryArguments(withArguments), ElementsAre("--kiosk", "two words, ű"));
  EXPECT_THAT(entryArguments(withoutArguments), ElementsAre());
}

TEST_F(DesktopRunnerTest, EveryStartIsAProcessOfItsOwnWithAWindowOfItsOwn) {
  // Both are started before either is waited for, so their startups can overlap.
  ProgramProcess first(pellora());
  ProgramProcess second(pellora());

  const auto firstWindow = display.waitForMappedWindow(first.pid(), startLimit);
  const auto secondWindow = display.waitForMappedWindow(second.pid(), startLimit);
  ASSERT_TRUE(firstWindow) << first.errorOutput();
  ASSERT_TRUE(secondWindow) << second.errorOutput();
  EXPECT_NE(*firstWindow, *secondWindow);

  // Closing one leaves the other running.
  EXPECT_EQ(closeWindow(first, *firstWindow), 0);
  EXPECT_TRUE(second.running());
  EXPECT_EQ(closeWindow(second, *secondWindow), 0);
}

TEST_F(DesktopRunnerTest, AFailedRegistrationIsReportedWithStatusOneAndNoWindow) {
  auto launch = pellora();
  // The dynamic linker loads a preloaded library ahead of the others, so its symbols win and
  // registration fails without a special build of the program.
  launch.environment["LD_PRELOAD"] = PELLORA_REGISTER_FAILURE_SHIM;
  ProgramProcess program(launch);

  EXPECT_EQ(program.waitForExit(startLimit), 1);
  EXPECT_THAT(program.errorOutput(), HasSubstr("Failed to register: refused by the test"));
  EXPECT_THAT(program.lines(), Not(Contains(HasSubstr("entry-arguments"))))
      << "the application library was started";
  // The exit was awaited above, so no window can still be coming and a zero limit is enough.
  EXPECT_FALSE(display.waitForMappedWindow(program.pid(), 0ms));
}

}  // namespace
}  // namespace pellora::testing
