#include "devserver_process.h"
#include "file_fixtures.h"
#include "kiosk_x11.h"
#include "notify_socket.h"
#include "program_process.h"
#include "rendering.h"
#include "run_command.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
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
  void TearDown() override {
    // Ended as a session is, so cage takes its Xwayland display's lock file and socket away.
    if (session_ && session_->running()) {
      kill(session_->pid(), SIGTERM);
      session_->waitForExit(kLimit);
    }
    session_.reset();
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

  // cage with the installed board as its one program (`prefix` runs before it, as a wrapper), on
  // GTK's Wayland backend or (backend "x11") as an X11 client of cage's Xwayland, whose display
  // cage hands its program; `extra` adds to the session's environment.
  void startSession(const std::vector<std::string>& boardArguments, const fs::path& bundle = {},
                    const std::vector<std::string>& prefix = {},
                    const std::string& backend = "wayland",
                    const std::vector<std::string>& extra = {}) {
    std::vector<std::string> command = {"/usr/bin/cage", "--"};
    command.insert(command.end(), prefix.begin(), prefix.end());
    command.push_back(((bundle.empty() ? work_ / "bundle" : bundle) / "pellora").string());
    command.insert(command.end(), boardArguments.begin(), boardArguments.end());
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin",
                                            "HOME=" + home_.string(),
                                            "XDG_RUNTIME_DIR=" + runtime_.string(),
                                            "WLR_BACKENDS=headless",
                                            "WLR_RENDERER=pixman",
                                            "WLR_LIBINPUT_NO_DEVICES=1",
                                            "WLR_HEADLESS_OUTPUTS=" + std::to_string(kOutputs),
                                            "GDK_BACKEND=" + backend,
                                            "PELLORA_TRACE=1",
                                            "NO_AT_BRIDGE=1",
                                            "GSETTINGS_BACKEND=memory"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    const auto argv = asSessionUser(environment, command);
    session_ = std::make_unique<ProgramProcess>(ProgramProcess::Launch{
        argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), {}});
  }

  // What the compositor's outputs show, once the board has drawn into it (an empty output is
  // black).
  Picture screen() {
    Picture picture(nullptr, cairo_surface_destroy);
    const fs::path file = home_ / "screen.png";
    const auto argv =
        asSessionUser({"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=wayland-0"},
                      {"/usr/bin/grim", file.string()});
    runUntil(
        [&] {
          std::string output;
          if (runCommand(argv, output) != 0) return false;
          picture.reset(cairo_image_surface_create_from_png(file.c_str()));
          if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return false;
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
};

TEST_F(KioskWaylandTest, InKioskModeTheBoardCoversTheWholeScreenWithoutATitleBar) {
  startSession({"--kiosk"});
  ASSERT_TRUE(session_->waitForLine("first-frame", kLimit)) << session_->errorOutput();
  const Picture picture = screen();
  ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(picture.get());
  const int height = cairo_image_surface_get_height(picture.get());
  ASSERT_EQ(width, kOutputs * kOutputWidth);
  ASSERT_EQ(height, kOutputHeight);
  // cage's background is black: nothing of it shows, in any corner or along any edge.
  for (const auto& [x, y] : {std::pair{0, 0},
                             {width - 1, 0},
                             {0, height - 1},
                             {width - 1, height - 1},
                             {width / 2, 0},
                             {width / 2, height - 1},
                             {0, height / 2},
                             {width - 1, height / 2}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_NE(pixelAt(picture.get(), x, y) & 0xffffff, 0u);
  }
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
  startSession({"--kiosk"}, {}, {}, "x11",
               {"NOTIFY_SOCKET=" + systemd.path().string(), "WATCHDOG_USEC=200000"});
  ASSERT_TRUE(session_->waitForLine("first-frame", kLimit)) << session_->errorOutput();
  ASSERT_TRUE(runUntil([&] { return systemd.count("READY=1") == 1; }, kLimit));
  EXPECT_TRUE(runUntil([&] { return systemd.count("WATCHDOG=1") >= 3; }, kLimit));

  const Picture picture = screen();
  ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(picture.get());
  const int height = cairo_image_surface_get_height(picture.get());
  ASSERT_EQ(width, kOutputs * kOutputWidth);
  for (const auto& [x, y] : {std::pair{0, 0},
                             {width - 1, 0},
                             {0, height - 1},
                             {width - 1, height - 1},
                             {width / 2, 0},
                             {width / 2, height - 1}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_NE(pixelAt(picture.get(), x, y) & 0xffffff, 0u);
  }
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
  ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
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
  for (int number = 101; number <= 106; ++number) {
    ASSERT_EQ(server.control("/orders", "{\"number\": " + std::to_string(number) + "}").status,
              200u);
  }
  for (const char* ready : {"/orders/101/ready", "/orders/102/ready"}) {
    ASSERT_EQ(server.control(ready).status, 200u);
  }

  startSession({"--kiosk"}, board->first, board->second);
  ASSERT_TRUE(session_->waitForLine("route: /login", kLimit)) << session_->errorOutput();
  ASSERT_TRUE(session_->waitForLine("route: /home", kLimit)) << session_->errorOutput();
  ASSERT_TRUE(
      session_->waitForLine("board: preparing=[103,104,105,106] ready=[101,102] "
                            "overlay=none",
                            kLimit))
      << session_->errorOutput();
  const Picture shown = settledScreen();
  ASSERT_EQ(cairo_surface_status(shown.get()), CAIRO_STATUS_SUCCESS);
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

}  // namespace
}  // namespace pellora::testing
