#include "devserver_process.h"
#include "file_fixtures.h"
#include "kiosk_x11.h"
#include "notify_socket.h"
#include "own_x_server.h"
#include "program_process.h"
#include "rendering.h"
#include "run_command.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kLimit = 20s;
// Two headless outputs side by side, which cage treats as one screen. A full-screen board on one
// output alone would be handed to it as it is (direct scan-out), and the headless backend's
// screen capture cannot read that back: across two, cage composes the picture itself.
constexpr int kOutputs = 2;
constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 720;

using Picture = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Whether the two pictures hold the same pixels in the columns from `from` to `to`.
bool sameColumns(cairo_surface_t* a, cairo_surface_t* b, int from, int to) {
  const int height = cairo_image_surface_get_height(a);
  for (int y = 0; y < height; ++y) {
    for (int x = from; x < to; ++x) {
      if ((pixelAt(a, x, y) & 0xffffff) != (pixelAt(b, x, y) & 0xffffff)) return false;
    }
  }
  return true;
}

// A point on the picture's edges or corners where cage's black background shows: the board does
// not cover the whole screen there.
std::optional<std::pair<int, int>> blackAlongTheEdges(cairo_surface_t* picture) {
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  for (const auto& [x, y] : {std::pair{0, 0},
                             {width - 1, 0},
                             {0, height - 1},
                             {width - 1, height - 1},
                             {width / 2, 0},
                             {width / 2, height - 1},
                             {0, height / 2},
                             {width - 1, height / 2}}) {
    if ((pixelAt(picture, x, y) & 0xffffff) == 0) return std::pair{x, y};
  }
  return std::nullopt;
}

// The orders waiting when the board connects: `count` from 101 on, the first `ready` of them
// ready.
void publishOrders(DevServerProcess& server, int count, int ready) {
  for (int number = 101; number < 101 + count; ++number) {
    ASSERT_EQ(server.control("/orders", "{\"number\": " + std::to_string(number) + "}").status,
              200u);
  }
  for (int number = 101; number < 101 + ready; ++number) {
    ASSERT_EQ(server.control("/orders/" + std::to_string(number) + "/ready").status, 200u);
  }
}

// The board's trace line once it shows the orders of publishOrders(server, count, ready).
std::string boardShowing(int count, int ready) {
  const auto list = [](int from, int to) {
    std::string numbers;
    for (int number = from; number < to; ++number) {
      numbers += (numbers.empty() ? "" : ",") + std::to_string(number);
    }
    return "[" + numbers + "]";
  };
  return "board: preparing=" + list(101 + ready, 101 + count) + " ready=" + list(101, 101 + ready) +
         " overlay=none";
}

// The installed board in a Wayland kiosk session: headless cage with the software renderer, run
// as an unprivileged user as it must be (cage refuses root), the board on GTK's Wayland backend,
// and the screen read back with grim.
class KioskWaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"/usr/bin/cage", "/usr/bin/grim", "/usr/bin/setpriv"}) {
      ASSERT_TRUE(fs::exists(program)) << program << " is missing: scripts/setup installs it";
    }
    // The session's user reads the bundle; only it may use its runtime directory.
    fs::permissions(work_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    std::string output;
    ASSERT_EQ(installBundle(work_ / "bundle", output), 0) << output;
    home_ = work_ / "home";
    runtime_ = work_ / "runtime";
    fs::create_directories(home_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    if (getuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      user_ = {nobody->pw_uid, nobody->pw_gid};
      for (const fs::path& path : {home_, runtime_}) {
        ASSERT_EQ(chown(path.c_str(), user_->first, user_->second), 0) << path;
      }
    }
  }
  void TearDown() override { endSession(); }

  // Ended as a session is, so cage takes its Xwayland display's lock file and socket away; then
  // the X server of a nested output.
  void endSession() {
    if (session_ && session_->running()) {
      kill(session_->pid(), SIGTERM);
      session_->waitForExit(kLimit);
    }
    session_.reset();
    nested_.reset();
  }

  // Runs `command` as the session's user with exactly `environment`.
  std::vector<std::string> asSessionUser(const std::vector<std::string>& environment,
                                         const std::vector<std::string>& command) {
    std::vector<std::string> argv;
    if (user_) {
      argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user_->first),
              "--regid=" + std::to_string(user_->second), "--clear-groups", "--"};
    }
    argv.push_back("/usr/bin/env");
    argv.push_back("-i");
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }

  // A kiosk session: cage with the installed board as its one program.
  struct Session {
    std::vector<std::string> boardArguments = {};
    fs::path bundle = {};  // the installed bundle when empty
    // Runs before the board, as a wrapper.
    std::vector<std::string> prefix = {};
    // GTK's Wayland backend, or "x11": an X11 client of cage's Xwayland, whose display cage hands
    // its program.
    std::string backend = "wayland";
    // Added to the session's environment.
    std::vector<std::string> extra = {};
    // Before the "--" (-r turns the output a quarter).
    std::vector<std::string> cageOptions = {};
    // Where cage shows the board: its headless outputs by default.
    std::vector<std::string> outputs = {"WLR_BACKENDS=headless",
                                        "WLR_HEADLESS_OUTPUTS=" + std::to_string(kOutputs)};
  };
  void startSession(const Session& session) {
    std::vector<std::string> command = {"/usr/bin/cage"};
    command.insert(command.end(), session.cageOptions.begin(), session.cageOptions.end());
    command.push_back("--");
    command.insert(command.end(), session.prefix.begin(), session.prefix.end());
    command.push_back(
        ((session.bundle.empty() ? work_ / "bundle" : session.bundle) / "pellora").string());
    command.insert(command.end(), session.boardArguments.begin(), session.boardArguments.end());
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin",
                                            "HOME=" + home_.string(),
                                            "XDG_RUNTIME_DIR=" + runtime_.string(),
                                            "WLR_RENDERER=pixman",
                                            "WLR_LIBINPUT_NO_DEVICES=1",
                                            "GDK_BACKEND=" + session.backend,
                                            "PELLORA_TRACE=1",
                                            "NO_AT_BRIDGE=1",
                                            "GSETTINGS_BACKEND=memory"};
    environment.insert(environment.end(), session.outputs.begin(), session.outputs.end());
    environment.insert(environment.end(), session.extra.begin(), session.extra.end());
    const auto argv = asSessionUser(environment, command);
    session_ = std::make_unique<ProgramProcess>(ProgramProcess::Launch{
        argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), {}});
  }

  // The session on one output of width x height: cage's X11 backend, its output a window on an X
  // server of the test's own, resized there as a window manager would (the headless backend's
  // outputs are all 1280x720, and this cage cannot be told another mode). The board starts once
  // the output has its size, as on a screen that has had it since it was switched on.
  void startNestedSession(Session session, int width, int height) {
    nested_ = std::make_unique<OwnXServer>(std::max(width, height), std::max(width, height));
    ASSERT_TRUE(nested_->opened());
    // A wrapper that waits for the word on a pipe before the board starts.
    const fs::path gate = home_ / "gate";
    fs::remove(gate);
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    if (user_) {
      ASSERT_EQ(chown(gate.c_str(), user_->first, user_->second), 0);
    }
    const std::vector<std::string> heldBack = {"/bin/sh", "-c",
                                               "read go < \"$HOME/gate\" && exec \"$0\" \"$@\""};
    session.prefix.insert(session.prefix.begin(), heldBack.begin(), heldBack.end());
    session.outputs = {"WLR_BACKENDS=x11", "WLR_X11_OUTPUTS=1", "DISPLAY=" + nested_->name()};
    startSession(session);
    const auto window = nested_->waitForTopLevel();
    ASSERT_TRUE(window) << session_->errorOutput();
    outputWindow_ = *window;
    ASSERT_NO_FATAL_FAILURE(resizeNestedOutput(width, height));
    bool said = false;
    ASSERT_TRUE(runUntil(
        [&] {
          if (said) return true;
          const int opened = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);  // none reads yet
          if (opened < 0) return false;
          said = write(opened, "go\n", 3) == 3;
          close(opened);
          return said;
        },
        kLimit));
  }
  // The nested output becomes width x height, as when a screen is turned.
  void resizeNestedOutput(int width, int height) {
    nested_->resize(outputWindow_, width, height);
    ASSERT_TRUE(runUntil(
        [&] {
          const Picture picture = readScreen();
          return picture && cairo_image_surface_get_width(picture.get()) == width &&
                 cairo_image_surface_get_height(picture.get()) == height;
        },
        kLimit))
        << "cage's output never became " << width << "x" << height;
  }

  // What the compositor's outputs show now; null when it cannot be read.
  Picture readScreen() {
    Picture picture(nullptr, cairo_surface_destroy);
    const fs::path file = home_ / "screen.png";
    const auto argv =
        asSessionUser({"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=wayland-0"},
                      {"/usr/bin/grim", file.string()});
    std::string output;
    if (runCommand(argv, output) != 0) return picture;
    picture.reset(cairo_image_surface_create_from_png(file.c_str()));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) picture.reset();
    return picture;
  }

  // What the compositor's outputs show, once the board has drawn into it (an empty output is
  // black).
  Picture screen() {
    Picture picture(nullptr, cairo_surface_destroy);
    runUntil(
        [&] {
          picture = readScreen();
          if (!picture) return false;
          const int width = cairo_image_surface_get_width(picture.get());
          const int height = cairo_image_surface_get_height(picture.get());
          return (pixelAt(picture.get(), width / 2, height / 2) & 0xffffff) != 0;
        },
        kLimit);
    return picture;
  }

  // The bundle built for the development server (scripts/test names it), copied where the
  // session's user can read it, and a throwaway keyring of that user's own in front of it, so
  // the board can keep its session.
  std::optional<std::pair<fs::path, std::vector<std::string>>> devServerBoard() {
    const char* bundle = g_getenv("PELLORA_E2E_BUNDLE");
    if (bundle == nullptr) return std::nullopt;
    const fs::path copy = work_ / "e2e-bundle";
    fs::copy(bundle, copy, fs::copy_options::recursive);
    const fs::path keyring = work_ / "with-keyring";
    fs::copy_file(PELLORA_WITH_KEYRING, keyring);
    // The keyring's session has a runtime directory of its own: the board finds cage's display
    // by its full path.
    return std::pair{
        copy, std::vector<std::string>{"/bin/sh", "-c",
                                       "WAYLAND_DISPLAY=\"$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY\" "
                                       "KEYRING_KEEP_DISPLAY=1 TMPDIR=\"$HOME\" exec \"$0\" \"$@\"",
                                       keyring.string()}};
  }

  // The screen once two readings in a row agree (the animations have ended).
  Picture settledScreen() {
    Picture last = screen();
    for (int reading = 0; reading < 100; ++reading) {
      Picture next = screen();
      const int width = cairo_image_surface_get_width(next.get());
      if (cairo_image_surface_get_width(last.get()) == width &&
          cairo_image_surface_get_height(last.get()) ==
              cairo_image_surface_get_height(next.get()) &&
          sameColumns(last.get(), next.get(), 0, width)) {
        return next;
      }
      last = std::move(next);
    }
    return last;
  }

  TemporaryDirectory workDirectory_{"pellora-wayland-XXXXXX"};
  const fs::path work_{workDirectory_.path()};
  fs::path home_;
  fs::path runtime_;
  std::optional<std::pair<uid_t, gid_t>> user_;
  std::unique_ptr<ProgramProcess> session_;
  std::unique_ptr<OwnXServer> nested_;
  XWindowId outputWindow_ = 0;
};

TEST_F(KioskWaylandTest, InKioskModeTheBoardCoversTheWholeScreenWithoutATitleBar) {
  startSession({.boardArguments = {"--kiosk"}});
  ASSERT_TRUE(session_->waitForLine("first-frame", kLimit)) << session_->errorOutput();
  const Picture picture = screen();
  ASSERT_TRUE(picture);
  ASSERT_EQ(cairo_image_surface_get_width(picture.get()), kOutputs * kOutputWidth);
  ASSERT_EQ(cairo_image_surface_get_height(picture.get()), kOutputHeight);
  // cage's background is black: nothing of it shows, in any corner or along any edge.
  EXPECT_EQ(blackAlongTheEdges(picture.get()), std::nullopt);
  EXPECT_EQ(fullWidthEdge(picture.get(), 120), std::nullopt) << "a title bar is drawn";
  // Neither a session manager nor a portal here, nor an X screen saver: said once, and no more.
  EXPECT_THAT(session_->errorOutput(), HasSubstr("keep the screen on"));
  EXPECT_TRUE(session_->running());
}

// The kiosk's way under cage (its systemd units set GDK_BACKEND=x11 there): the board as an X11
// client of cage's Xwayland, whose frames cost a tenth of the Wayland backend's. Still the whole
// screen without a title bar, ready once its first frame is drawn, and pinging the watchdog.
TEST_F(KioskWaylandTest, AsAnX11ClientOfXwaylandTheKioskCoversTheScreenAndPingsTheWatchdog) {
  ASSERT_TRUE(fs::exists("/usr/bin/Xwayland")) << "xwayland is missing: scripts/setup installs it";
  NotifySocket systemd;
  ASSERT_TRUE(systemd.bound());
  // The session's user sends to it.
  fs::permissions(systemd.path().parent_path(), fs::perms::all);
  fs::permissions(systemd.path(), fs::perms::all);
  startSession({.boardArguments = {"--kiosk"},
                .backend = "x11",
                .extra = {"NOTIFY_SOCKET=" + systemd.path().string(), "WATCHDOG_USEC=200000"}});
  ASSERT_TRUE(session_->waitForLine("first-frame", kLimit)) << session_->errorOutput();
  ASSERT_TRUE(runUntil([&] { return systemd.count("READY=1") == 1; }, kLimit));
  EXPECT_TRUE(runUntil([&] { return systemd.count("WATCHDOG=1") >= 3; }, kLimit));

  const Picture picture = screen();
  ASSERT_TRUE(picture);
  ASSERT_EQ(cairo_image_surface_get_width(picture.get()), kOutputs * kOutputWidth);
  EXPECT_EQ(blackAlongTheEdges(picture.get()), std::nullopt);
  EXPECT_EQ(fullWidthEdge(picture.get(), 120), std::nullopt) << "a title bar is drawn";
  // As on the Wayland backend: Xwayland has no X screen saver to hold off, and here there is no
  // session manager or portal either, so the board says so once and runs on.
  const std::string said = session_->errorOutput();
  EXPECT_THAT(said, HasSubstr("keep the screen on"));
  EXPECT_EQ(said.find("keep the screen on"), said.rfind("keep the screen on"));
  EXPECT_TRUE(session_->running());
}

// Elsewhere than in kiosk mode, a Wayland window's title bar is the board's own header bar.
TEST_F(KioskWaylandTest, WithoutKioskModeTheWindowHasAHeaderBarOfItsOwn) {
  startSession({});
  ASSERT_TRUE(session_->waitForLine("first-frame", kLimit)) << session_->errorOutput();
  const Picture picture = screen();
  ASSERT_TRUE(picture);
  EXPECT_NE(fullWidthEdge(picture.get(), 120), std::nullopt) << "no header bar";
  EXPECT_THAT(session_->errorOutput(), Not(HasSubstr("keep the screen on")));
}

// The board signed in against the development server in a kiosk session: the sign-in screen
// first, then the columns, a new number in its column and the overlay, all read off the
// compositor's output.
TEST_F(KioskWaylandTest, SignsInAndDrawsTheBoardAndTheOverlay) {
  const auto board = devServerBoard();
  if (!board) GTEST_SKIP() << "PELLORA_E2E_BUNDLE is unset: scripts/test builds and names it";
  DevServerProcess server(PELLORA_DEVSERVER, PELLORA_E2E_PORT,
                          {"--auto-approve", "--poll-interval", "1"});
  ASSERT_TRUE(server.waitUntilListening(kLimit)) << server.process().errorOutput();
  // Waiting in the kitchen before the board connects: four preparing, two ready.
  ASSERT_NO_FATAL_FAILURE(publishOrders(server, 6, 2));

  startSession({.boardArguments = {"--kiosk"}, .bundle = board->first, .prefix = board->second});
  ASSERT_TRUE(session_->waitForLine("route: /login", kLimit)) << session_->errorOutput();
  ASSERT_TRUE(session_->waitForLine("route: /home", kLimit)) << session_->errorOutput();
  ASSERT_TRUE(session_->waitForLine(boardShowing(6, 2), kLimit)) << session_->errorOutput();
  const Picture shown = settledScreen();
  ASSERT_TRUE(shown);
  const int width = cairo_image_surface_get_width(shown.get());
  EXPECT_EQ(fullWidthEdge(shown.get(), 120), std::nullopt) << "a title bar is drawn";
  if (const char* directory = g_getenv("PELLORA_SCREENSHOT_DIR")) {
    const fs::path path = fs::path(directory) / "board-kiosk-cage.png";
    EXPECT_TRUE(writePng(shown.get(), path)) << path;
  }

  // A new order enters the left column only.
  ASSERT_EQ(server.control("/orders", "{\"number\": 107}").status, 200u);
  ASSERT_TRUE(
      session_->waitForLine("board: preparing=[103,104,105,106,107] ready=[101,102] "
                            "overlay=none",
                            kLimit));
  const Picture entered = settledScreen();
  EXPECT_FALSE(sameColumns(shown.get(), entered.get(), 0, width / 2)) << "the tile is not drawn";
  EXPECT_TRUE(sameColumns(shown.get(), entered.get(), width / 2, width))
      << "the ready column changed";

  // Ready: the overlay covers both columns.
  ASSERT_EQ(server.control("/orders/107/ready").status, 200u);
  ASSERT_TRUE(runUntil(
      [&] {
        const auto& lines = session_->lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.starts_with("board: preparing=[103,104,105,106] ") &&
                 line.ends_with(" overlay=107");
        });
      },
      kLimit));
  const Picture overlay = settledScreen();
  for (const auto& [from, to] : {std::pair{0, width / 2}, {width / 2, width}}) {
    EXPECT_FALSE(sameColumns(entered.get(), overlay.get(), from, to)) << from;
  }
  EXPECT_TRUE(session_->running());
}

// A 4K output in the kiosk's way (an X11 client of cage's Xwayland) shows the same board as a
// 1080p one at twice the scale, unless GDK_SCALE says otherwise; outside kiosk mode the board
// leaves the scale alone.
TEST_F(KioskWaylandTest, OnA4KOutputTheKioskDrawsTheBoardAtTwiceTheScale) {
  const auto board = devServerBoard();
  if (!board) GTEST_SKIP() << "PELLORA_E2E_BUNDLE is unset: scripts/test builds and names it";
  DevServerProcess server(PELLORA_DEVSERVER, PELLORA_E2E_PORT,
                          {"--auto-approve", "--poll-interval", "1"});
  ASSERT_TRUE(server.waitUntilListening(kLimit)) << server.process().errorOutput();
  // A busy evening: 24 preparing, 12 ready.
  ASSERT_NO_FATAL_FAILURE(publishOrders(server, 36, 12));
  const struct {
    const char* name;
    int width;
    int height;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int scale;
  } cases[] = {
      {"1920x1080", 1920, 1080, {"--kiosk"}, {}, 1},
      {"3840x2160", 3840, 2160, {"--kiosk"}, {}, 2},
      {"3840x2160, GDK_SCALE=1", 3840, 2160, {"--kiosk"}, {"GDK_SCALE=1"}, 1},
      {"3840x2160, not a kiosk", 3840, 2160, {}, {}, 1},
  };
  Picture reference(nullptr, cairo_surface_destroy);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(startNestedSession({.boardArguments = c.arguments,
                                                .bundle = board->first,
                                                .prefix = board->second,
                                                .backend = "x11",
                                                .extra = c.environment},
                                               c.width, c.height));
    ASSERT_TRUE(session_->waitForLine(boardShowing(36, 12), kLimit)) << session_->errorOutput();
    if (!c.arguments.empty()) {
      EXPECT_TRUE(session_->hasLine("window-scale: " + std::to_string(c.scale)));
    }
    Picture shown = settledScreen();
    ASSERT_TRUE(shown);
    ASSERT_EQ(cairo_image_surface_get_width(shown.get()), c.width);
    ASSERT_EQ(cairo_image_surface_get_height(shown.get()), c.height);
    EXPECT_EQ(blackAlongTheEdges(shown.get()), std::nullopt);
    EXPECT_TRUE(session_->running());
    endSession();
    if (!reference) {
      reference = std::move(shown);
      continue;
    }
    const double alike = inkAlike(shown.get(), reference.get(), 2);
    std::cout << c.name << ": " << alike << " alike\n";
    if (c.scale == 1) {
      EXPECT_LT(alike, 0.3) << "another scale, another picture";
      continue;
    }
    EXPECT_GT(alike, 0.6) << "not the 1080p board at twice the size";
    if (const char* directory = g_getenv("PELLORA_SCREENSHOT_DIR")) {
      const fs::path path = fs::path(directory) / "kiosk-4k-board.png";
      EXPECT_TRUE(writePng(shown.get(), path)) << path;
    }
  }
}

// A TV hung in portrait: a landscape output that cage turns. The board lays out for the turned
// screen from the start, and again when a screen turns under it while it runs. This cage turns
// its outputs only when it starts (-r), so the turn while running is a nested output that
// becomes 720x1280: to the board the same as a turned output.
TEST_F(KioskWaylandTest, OnATurnedOutputTheBoardLaysOutForPortraitFromTheStartAndWhenItTurns) {
  const auto board = devServerBoard();
  if (!board) GTEST_SKIP() << "PELLORA_E2E_BUNDLE is unset: scripts/test builds and names it";
  DevServerProcess server(PELLORA_DEVSERVER, PELLORA_E2E_PORT,
                          {"--auto-approve", "--poll-interval", "1"});
  ASSERT_TRUE(server.waitUntilListening(kLimit)) << server.process().errorOutput();
  ASSERT_NO_FATAL_FAILURE(publishOrders(server, 36, 12));
  const Session kiosk = {.boardArguments = {"--kiosk"},
                         .bundle = board->first,
                         .prefix = board->second,
                         .backend = "x11"};

  // One headless 1280x720 output, turned a quarter by cage (a turned output is composed by cage,
  // so one output reads back).
  Session turned = kiosk;
  turned.cageOptions = {"-r"};
  turned.outputs = {"WLR_BACKENDS=headless", "WLR_HEADLESS_OUTPUTS=1"};
  startSession(turned);
  ASSERT_TRUE(session_->waitForLine(boardShowing(36, 12), kLimit)) << session_->errorOutput();
  const Picture portrait = settledScreen();
  ASSERT_TRUE(portrait);
  ASSERT_EQ(cairo_image_surface_get_width(portrait.get()), 720);
  ASSERT_EQ(cairo_image_surface_get_height(portrait.get()), 1280);
  // Laid out for the turned screen: the board reaches every edge, and the buttons are in its top
  // right corner, not beyond it.
  EXPECT_EQ(blackAlongTheEdges(portrait.get()), std::nullopt);
  EXPECT_GT(inkIn(portrait.get(), 720 - 110, 0, 110, 60), 50) << "no buttons in the top right";
  if (const char* directory = g_getenv("PELLORA_SCREENSHOT_DIR")) {
    const fs::path path = fs::path(directory) / "board-kiosk-cage-portrait.png";
    EXPECT_TRUE(writePng(portrait.get(), path)) << path;
  }
  endSession();

  // Landscape first, then the screen turns under the running board.
  ASSERT_NO_FATAL_FAILURE(startNestedSession(kiosk, 1280, 720));
  ASSERT_TRUE(session_->waitForLine(boardShowing(36, 12), kLimit)) << session_->errorOutput();
  const Picture landscape = settledScreen();
  ASSERT_TRUE(landscape);
  ASSERT_EQ(cairo_image_surface_get_width(landscape.get()), 1280);
  ASSERT_NO_FATAL_FAILURE(resizeNestedOutput(720, 1280));
  const Picture afterTurn = settledScreen();
  ASSERT_TRUE(afterTurn);
  ASSERT_EQ(cairo_image_surface_get_width(afterTurn.get()), 720);
  ASSERT_EQ(cairo_image_surface_get_height(afterTurn.get()), 1280);
  EXPECT_EQ(blackAlongTheEdges(afterTurn.get()), std::nullopt);
  EXPECT_GT(inkIn(afterTurn.get(), 720 - 110, 0, 110, 60), 50) << "no buttons in the top right";
  const double alike = inkAlike(afterTurn.get(), portrait.get(), 1);
  std::cout << "turned while running against turned from the start: " << alike << " alike\n";
  EXPECT_GT(alike, 0.8) << "not the layout the board has on a portrait screen from the start";
  EXPECT_TRUE(session_->running());
}

}  // namespace
}  // namespace pellora::testing
