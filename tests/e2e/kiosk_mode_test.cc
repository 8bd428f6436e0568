#include "kiosk_session_manager.h"
#include "kiosk_x11.h"
#include "notify_socket.h"
#include "own_x_server.h"
#include "pellora_test.h"
#include "rendering.h"
#include "virtual_clock.h"

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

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

// An X server of the test's own with one screen of the given size, and the board in kiosk mode
// on it, which ends before the server.
class OwnScreen {
 public:
  OwnScreen(int width, int height) : server_(width, height) {}
  OwnScreen(const OwnScreen&) = delete;
  OwnScreen& operator=(const OwnScreen&) = delete;
  ~OwnScreen() {
    if (board_) {
      kill(board_->pid(), SIGTERM);
      board_->waitForExit(startLimit);
    }
  }

  bool opened() const { return server_.opened(); }

  // The board with --kiosk and these additions to its environment, once it has drawn.
  ProgramProcess& startBoard(std::map<std::string, std::string> environment = {}) {
    ProgramProcess::Launch launch{
        PELLORA_EXECUTABLE, {"--kiosk"}, {{"PELLORA_TRACE", "1"}, {"NO_AT_BRIDGE", "1"}}};
    launch.environment["DISPLAY"] = server_.name();
    launch.environment["GDK_BACKEND"] = "x11";
    launch.environment.merge(environment);
    board_ = std::make_unique<ProgramProcess>(launch);
    board_->waitForLine("first-frame", startLimit);
    return *board_;
  }

  // The whole screen once the board's sign-in page has come to rest: unchanged for a second (its
  // attempts to reach the server pass through short-lived states).
  X11Display::Image restingPicture() {
    X11Display::Image last(nullptr, cairo_surface_destroy);
    auto since = std::chrono::steady_clock::now();
    runUntil(
        [&] {
          auto now = server_.capture();
          if (!now || !last || !samePixels(now.get(), last.get())) {
            since = std::chrono::steady_clock::now();
          }
          last = std::move(now);
          return std::chrono::steady_clock::now() - since >= 1s;
        },
        startLimit);
    return last;
  }

 private:
  static bool samePixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int size = cairo_image_surface_get_stride(a) * cairo_image_surface_get_height(a);
    return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), size) == 0;
  }

  OwnXServer server_;
  std::unique_ptr<ProgramProcess> board_;
};

// A 3840x2160 wall screen draws at scale 2: the same picture as 1920x1080, twice the pixels. A
// GDK_SCALE that someone set wins, whatever its value means to GDK (0 and text are 1).
TEST(KioskScaleTest, A4KScreenDrawsAtTwiceTheScaleUnlessGdkScaleSaysOtherwise) {
  const char* directory = std::getenv("PELLORA_SCREENSHOT_DIR");
  // The picture at 1920x1080 (or 1080x1920 in portrait), drawn at scale 1.
  const auto referenceOf = [](int width, int height) {
    OwnScreen screen(width, height);
    if (!screen.opened()) return X11Display::Image(nullptr, cairo_surface_destroy);
    ProgramProcess& board = screen.startBoard();
    EXPECT_TRUE(board.hasLine("window-scale: 1")) << board.errorOutput();
    return screen.restingPicture();
  };
  const auto landscape = referenceOf(1920, 1080);
  const auto portrait = referenceOf(1080, 1920);
  ASSERT_TRUE(landscape && portrait);
  const struct {
    const char* name;
    bool portrait;
    std::map<std::string, std::string> environment;
    int scale;
  } cases[] = {
      {"nothing set", false, {}, 2},
      {"portrait, nothing set", true, {}, 2},
      {"GDK_SCALE=1", false, {{"GDK_SCALE", "1"}}, 1},
      {"GDK_SCALE=0", false, {{"GDK_SCALE", "0"}}, 1},
      {"GDK_SCALE=text", false, {{"GDK_SCALE", "text"}}, 1},
      {"GDK_SCALE=3", false, {{"GDK_SCALE", "3"}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnScreen screen(c.portrait ? 2160 : 3840, c.portrait ? 3840 : 2160);
    ASSERT_TRUE(screen.opened());
    ProgramProcess& board = screen.startBoard(c.environment);
    EXPECT_TRUE(board.hasLine("window-scale: " + std::to_string(c.scale))) << board.errorOutput();
    const auto picture = screen.restingPicture();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(board.running()) << board.errorOutput();
    const double alike = inkAlike(picture.get(), (c.portrait ? portrait : landscape).get(), 2);
    if (c.scale == 2) {
      EXPECT_GT(alike, 0.6);
      if (directory && !c.portrait) {
        cairo_surface_write_to_png(picture.get(),
                                   (std::string(directory) + "/kiosk-4k-sign-in.png").c_str());
      }
    } else {
      EXPECT_LT(alike, 0.3) << "another scale, another picture";
    }
    std::cout << c.name << ": " << alike << " alike\n";
  }
}

}  // namespace
}  // namespace pellora::testing
