#include "kiosk_session_manager.h"
#include "kiosk_x11.h"
#include "notify_socket.h"
#include "pellora_test.h"
#include "virtual_clock.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kApplicationId[] = "app.pellora.Board";
// GTK's inhibitor flags, as the session manager receives them.
constexpr guint32 kInhibitSuspend = 4;
constexpr guint32 kInhibitIdle = 8;

std::vector<std::string> entryArguments(ProgramProcess& program) {
  const std::string prefix = "entry-arguments: ";
  const auto line = program.waitForLineStartingWith(prefix, startLimit);
  if (!line) return {"(the entry routine never ran)"};
  return nlohmann::json::parse(line->substr(prefix.size())).get<std::vector<std::string>>();
}

class KioskModeTest : public PelloraTest {
 protected:
  void SetUp() override {
    PelloraTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(kiosk.opened());
  }

  // What the screen shows once the board has drawn into its window (at the screen's top left).
  X11Display::Image drawnPicture() {
    X11Display::Image picture(nullptr, cairo_surface_destroy);
    runUntil([&] {
      picture = kiosk.captureScreen();
      if (!picture) return false;
      // An X window shows black until its first frame reaches the server.
      const int width = cairo_image_surface_get_width(picture.get());
      const int height = cairo_image_surface_get_height(picture.get());
      const auto* row = cairo_image_surface_get_data(picture.get()) +
                        height / 2 * cairo_image_surface_get_stride(picture.get());
      return (reinterpret_cast<const std::uint32_t*>(row)[width / 2] & 0xffffff) != 0;
    });
    return picture;
  }

  KioskDisplay kiosk;
};

TEST_F(KioskModeTest, CoversTheScreenFromItsFirstFrameWithoutATitleBar) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool underGnomeShell;
    bool kiosk;
  };
  const Case cases[] = {
      {"--kiosk", {"--kiosk"}, false, true},
      {"--kiosk twice", {"--kiosk", "--kiosk"}, false, true},
      {"among unknown options", {"--unknown", "--kiosk", "two words"}, false, true},
      {"under GNOME Shell", {"--kiosk"}, true, true},
      {"--kiosk=yes is an unknown option", {"--kiosk=yes"}, false, false},
      {"after --", {"--", "--kiosk"}, false, false},
      {"under GNOME Shell, no --kiosk: a header bar", {}, true, false},
  };
  const X11Display::Size screen = kiosk.screenSize();
  const auto check = [&](const Case& c) {
    ProgramProcess program(pellora(c.arguments));

    // Without a window manager nothing but the program changes the window after it maps.
    const auto window = display.waitForMappedWindow(program.pid(), startLimit);
    ASSERT_TRUE(window) << program.errorOutput();
    const X11Display::Size sizeWhenMapped = display.size(*window);
    const bool fullScreenWhenMapped = kiosk.asksForFullScreen(*window);
    EXPECT_THAT(entryArguments(program), ElementsAreArray(c.arguments));
    const auto picture = drawnPicture();
    ASSERT_TRUE(picture);
    if (c.kiosk) {
      EXPECT_EQ(sizeWhenMapped, screen);
      EXPECT_TRUE(fullScreenWhenMapped);
      EXPECT_EQ(kiosk.origin(*window), (X11Display::Size{0, 0}));
      EXPECT_TRUE(display.drawsOwnTitleBar(*window)) << "a frame around the board";
      EXPECT_EQ(fullWidthEdge(picture.get(), 120), std::nullopt) << "a title bar is drawn";
    } else {
      EXPECT_FALSE(fullScreenWhenMapped);
      if (!c.underGnomeShell) {
        EXPECT_EQ(sizeWhenMapped, (X11Display::Size{1280, 720}));
      }
      EXPECT_EQ(fullWidthEdge(picture.get(), 120).has_value(), c.underGnomeShell)
          << "the header bar under GNOME Shell, and nothing like one elsewhere";
    }
    EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
    EXPECT_THAT(program.errorOutput(), Not(HasSubstr("WARNING")));
    EXPECT_THAT(program.errorOutput(), Not(HasSubstr("CRITICAL")));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.underGnomeShell) {
      const auto gnomeShell = display.announceWindowManager("GNOME Shell");
      check(c);
    } else {
      check(c);
    }
  }
}

TEST_F(KioskModeTest, TellsSystemdWhenItsFirstFrameIsDrawnAndPingsTheWatchdogOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    bool pings;
  };
  const Case cases[] = {
      {"a watchdog", {{"WATCHDOG_USEC", "200000"}}, true},
      {"no watchdog", {}, false},
      {"a watchdog for another process",
       {{"WATCHDOG_USEC", "200000"}, {"WATCHDOG_PID", "1"}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotifySocket systemd;
    ASSERT_TRUE(systemd.bound());
    auto launch = pellora({"--kiosk"});
    launch.environment.insert(c.environment.begin(), c.environment.end());
    launch.environment["NOTIFY_SOCKET"] = systemd.path();
    ProgramProcess program(launch);

    std::optional<bool> firstFrameWhenReady;
    ASSERT_TRUE(runUntil(
        [&] {
          if (systemd.count("READY=1") == 0) return false;
          // The trace line comes before the window shows, and that before READY=1.
          firstFrameWhenReady = program.hasLine("first-frame");
          return true;
        },
        startLimit))
        << program.errorOutput();
    EXPECT_EQ(firstFrameWhenReady, true) << "ready before the first frame";
    const auto window = display.waitForMappedWindow(program.pid(), startLimit);
    ASSERT_TRUE(window);
    // Three pings at half the watchdog's period take 300 ms; a while longer shows there are none.
    const bool pinged = runUntil([&] { return systemd.count("WATCHDOG=1") >= 3; }, 1500ms);
    EXPECT_EQ(pinged, c.pings);
    EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
    pumpMainContext();
    EXPECT_EQ(systemd.count("READY=1"), 1);
    if (!c.pings) {
      EXPECT_EQ(systemd.count("WATCHDOG=1"), 0);
    }
  }
}

TEST_F(KioskModeTest, KeepsTheScreenOnThroughTheSessionManager) {
  FakeSessionManager sessionManager;
  ASSERT_TRUE(sessionManager.owned());
  kiosk.shortenScreenSaverTimeout(1);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool inhibits;
  };
  const Case cases[] = {{"kiosk", {"--kiosk"}, true}, {"not kiosk", {}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto inhibitionsBefore = sessionManager.inhibitions().size();
    ProgramProcess program(pellora(c.arguments));
    const auto window = display.waitForMappedWindow(program.pid(), startLimit);
    ASSERT_TRUE(window) << program.errorOutput();
    ASSERT_TRUE(program.waitForLine("first-frame", startLimit));
    // The session manager keeps the screen on: the board leaves the X screen saver alone.
    EXPECT_TRUE(runUntil([&] { return kiosk.screenSaverOn(); }, 5s));
    const auto& inhibitions = sessionManager.inhibitions();
    if (c.inhibits) {
      ASSERT_EQ(inhibitions.size(), inhibitionsBefore + 1);
      const auto& inhibition = inhibitions.back();
      EXPECT_EQ(inhibition.applicationId, kApplicationId);
      EXPECT_EQ(inhibition.toplevelXid, *window);
      EXPECT_EQ(inhibition.flags & (kInhibitIdle | kInhibitSuspend),
                kInhibitIdle | kInhibitSuspend);
    } else {
      EXPECT_EQ(inhibitions.size(), inhibitionsBefore);
    }
    EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
    EXPECT_THAT(program.errorOutput(), Not(HasSubstr("screen on")));
  }
}

TEST_F(KioskModeTest, WithoutASessionManagerSuspendsTheXScreenSaverWhileItRuns) {
  kiosk.shortenScreenSaverTimeout(1);
  ProgramProcess program(pellora({"--kiosk"}));
  const auto window = display.waitForMappedWindow(program.pid(), startLimit);
  ASSERT_TRUE(window) << program.errorOutput();
  ASSERT_TRUE(program.waitForLine("first-frame", startLimit));
  // Well past the time-out without input, and the screen saver still off.
  ASSERT_TRUE(runUntil([&] { return kiosk.idleMilliseconds() >= 2500; }, 10s));
  EXPECT_FALSE(kiosk.screenSaverOn());
  EXPECT_THAT(program.errorOutput(), Not(HasSubstr("screen on")));

  EXPECT_EQ(closeWindow(program, *window), 0) << program.errorOutput();
  // The board held it off: once it is gone the screen saver comes.
  EXPECT_TRUE(runUntil([&] { return kiosk.screenSaverOn(); }, 5s));
}

TEST_F(KioskModeTest, ADisplayWithNoWayToKeepTheScreenOnIsOneLineOnTheConsole) {
  // A display of its own without the X screen saver extension; no session manager on the bus.
  ProgramProcess server({"/usr/bin/Xvfb",
                         {"-displayfd", "1", "-extension", "MIT-SCREEN-SAVER", "-nolisten", "tcp",
                          "-screen", "0", "800x600x24"},
                         {}});
  const auto number = server.waitForLineStartingWith("", startLimit);
  ASSERT_TRUE(number) << server.errorOutput();
  auto launch = pellora({"--kiosk"});
  launch.environment["DISPLAY"] = ":" + *number;
  ProgramProcess program(launch);

  ASSERT_TRUE(program.waitForLine("first-frame", startLimit)) << program.errorOutput();
  ASSERT_TRUE(
      runUntil([&] { return program.errorOutput().find('\n') != std::string::npos; }, startLimit));
  EXPECT_THAT(program.errorOutput(), HasSubstr("keep the screen on"));
  EXPECT_EQ(std::count(program.errorOutput().begin(), program.errorOutput().end(), '\n'), 1)
      << program.errorOutput();
  EXPECT_TRUE(program.running());
  EXPECT_THAT(program.lines(), Contains("route: /login"));
  // Ended as a session would end them, so the server removes its lock file and socket.
  kill(program.pid(), SIGTERM);
  EXPECT_TRUE(program.waitForExit(startLimit));
  kill(server.pid(), SIGTERM);
  EXPECT_TRUE(server.waitForExit(startLimit));
}

}  // namespace
}  // namespace pellora::testing
