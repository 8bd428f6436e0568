// The board signed in against pellora-devserver, as in a restaurant: the code read off the
// screen and approved in the approval page's form, the queue as the kitchen publishes it, a
// restart and a lost connection. Runs the bundle that scripts/test builds for the
// development server's fixed port (PELLORA_E2E_BUNDLE).
#include "devserver_process.h"
#include "pellora_test.h"
#include "qr_decoder.h"
#include "virtual_clock.h"

#include <X11/keysym.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace pellora::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

// The board's poll interval, its reconnect delay and a sign-in round take seconds of real time.
constexpr auto serverLimit = 20s;

bool waitForLineThat(ProgramProcess& program, const std::function<bool(const std::string&)>& test,
                     std::chrono::milliseconds limit) {
  return runUntil([&] { return std::any_of(program.lines().begin(), program.lines().end(), test); },
                  limit);
}

// Waits for the board to show exactly these columns, whatever the overlay does meanwhile.
bool waitForBoard(ProgramProcess& program, const std::string& columns,
                  std::chrono::milliseconds limit = serverLimit) {
  const std::string prefix = "board: " + columns + " overlay=";
  return waitForLineThat(
      program, [&](const std::string& line) { return line.starts_with(prefix); }, limit);
}

std::uint32_t pixelAt(cairo_surface_t* image, int x, int y) {
  const auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
}

class BoardSessionTest : public PelloraTest {
 protected:
  void SetUp() override {
    PelloraTest::SetUp();
    if (IsSkipped()) return;
    const char* bundle = g_getenv("PELLORA_E2E_BUNDLE");
    if (bundle == nullptr) {
      GTEST_SKIP() << "PELLORA_E2E_BUNDLE is unset: scripts/test builds the board for the "
                      "development server on port "
                   << PELLORA_E2E_PORT << " and names it there";
    }
    executable_ = std::filesystem::path(bundle) / "pellora";
    ASSERT_TRUE(std::filesystem::exists(executable_)) << executable_;
    gchar* directory = g_dir_make_tmp("pellora-e2e-devserver-XXXXXX", nullptr);
    ASSERT_TRUE(directory);
    stateDirectory_ = directory;
    g_free(directory);
    startServer();
  }
  void TearDown() override {
    server_.reset();
    if (!stateDirectory_.empty()) std::filesystem::remove_all(stateDirectory_);
    PelloraTest::TearDown();
  }

  // Starts the server, or stops it and starts it again as a restart does: on the same port with
  // the same state file, so it still knows the board's session and the queue.
  void startServer() {
    server_.reset();  // the port is the board's: one server at a time
    // Polls every second so the sign-in takes one, not five.
    server_ = std::make_unique<DevServerProcess>(
        PELLORA_DEVSERVER, PELLORA_E2E_PORT,
        std::vector<std::string>{"--poll-interval", "1", "--state-file",
                                 (stateDirectory_ / "devserver-state.json").string()});
    ASSERT_TRUE(server_->waitUntilListening(startLimit)) << server_->process().errorOutput();
  }

  struct Board {
    std::unique_ptr<ProgramProcess> program;
    XWindowId window = 0;
  };
  Board startBoard() {
    Board board{std::make_unique<ProgramProcess>(pellora({}, executable_)), 0};
    const auto window = display.waitForMappedWindow(board.program->pid(), startLimit);
    EXPECT_TRUE(window) << board.program->errorOutput();
    board.window = window.value_or(0);
    return board;
  }

  // Reads the QR code off the sign-in screen and approves it as a person with a phone would.
  void signIn(Board& board) {
    ASSERT_TRUE(board.program->waitForLine("route: /login", startLimit));
    std::string address;
    ASSERT_TRUE(runUntil(
        [&] {
          const auto image = display.capture(board.window);
          if (!image) return false;
          for (const auto& text : decodeQrCodes(image.get())) {
            if (text.find("user_code=") != std::string::npos) address = text;
          }
          return !address.empty();
        },
        serverLimit))
        << "no QR code with a user code on the sign-in screen";
    ASSERT_THAT(address, StartsWith(server_->url("/realms/restaurant/device")));

    const auto approved = server_->approveInBrowser(address);
    ASSERT_EQ(approved.status, 200u) << approved.body;
    ASSERT_TRUE(board.program->waitForLine("route: /home", serverLimit))
        << board.program->errorOutput();
  }

  void publish(const std::string& path, const std::string& json = "{}") {
    const auto reply = server_->control(path, json);
    ASSERT_EQ(reply.status, 200u) << path << ": " << reply.body;
  }

  // Waits until two pictures of the window taken a little apart are the same: no page
  // transition, fade or entrance is running.
  bool waitForStillPicture(XWindowId window) {
    X11Display::Image last(nullptr, &cairo_surface_destroy);
    const auto deadline = std::chrono::steady_clock::now() + serverLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      runUntil([] { return false; }, 100ms);
      auto now = display.capture(window);
      if (now && last && samePicture(now.get(), last.get())) return true;
      last = std::move(now);
    }
    return false;
  }
  static bool samePicture(cairo_surface_t* a, cairo_surface_t* b) {
    const int height = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    return height == cairo_image_surface_get_height(b) &&
           stride == cairo_image_surface_get_stride(b) &&
           std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                       static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)) == 0;
  }

  std::filesystem::path executable_;
  std::filesystem::path stateDirectory_;
  std::unique_ptr<DevServerProcess> server_;
};

TEST_F(BoardSessionTest, SignsInFromTheScreenShowsTheQueueAndComesBackSignedInAfterARestart) {
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  EXPECT_TRUE(hasStoredEntries());

  publish("/orders", R"({"number": 7})");
  publish("/orders", R"({"number": 12})");
  EXPECT_TRUE(waitForBoard(*board.program, "preparing=[7,12] ready=[]"));

  const auto before = display.capture(board.window);
  ASSERT_TRUE(before);
  publish("/orders/7/ready");
  EXPECT_TRUE(board.program->waitForLine("board: preparing=[12] ready=[7] overlay=7", serverLimit));
  // The overlay covers the whole window (until it fades after a few seconds): every sampled
  // point changes from what the board showed.
  const auto covered = [&] {
    const auto now = display.capture(board.window);
    if (!now) return false;
    const int width = cairo_image_surface_get_width(now.get());
    const int height = cairo_image_surface_get_height(now.get());
    for (const int x : {width / 5, width / 2, width * 4 / 5}) {
      for (const int y : {height / 5, height / 2, height * 4 / 5}) {
        if (pixelAt(now.get(), x, y) == pixelAt(before.get(), x, y)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(runUntil(covered, 2s)) << "the overlay does not cover the board";
  EXPECT_EQ(closeWindow(*board.program, board.window), 0) << board.program->errorOutput();

  // The tokens come back from the keyring: straight to the board, with the queue as it is now.
  auto again = startBoard();
  EXPECT_TRUE(waitForBoard(*again.program, "preparing=[12] ready=[7]"))
      << again.program->errorOutput();
  EXPECT_THAT(again.program->lines(), Contains("route: /home"));
  EXPECT_THAT(again.program->lines(), Not(Contains("route: /login")));
  EXPECT_EQ(closeWindow(*again.program, again.window), 0) << again.program->errorOutput();
}

TEST_F(BoardSessionTest, AfterADroppedConnectionReconnectsAndShowsWhatChangedMeanwhile) {
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  publish("/orders", R"({"number": 3})");
  ASSERT_TRUE(waitForBoard(*board.program, "preparing=[3] ready=[]"));

  publish("/drop", R"({"abrupt": true})");
  // Published while the board is away: it only learns of it from the fresh subscription.
  publish("/orders", R"({"number": 21})");
  EXPECT_TRUE(waitForBoard(*board.program, "preparing=[3,21] ready=[]"))
      << board.program->errorOutput();
  EXPECT_EQ(closeWindow(*board.program, board.window), 0) << board.program->errorOutput();
}

TEST_F(BoardSessionTest, AfterAServerRestartReconnectsAndShowsWhatChangedMeanwhile) {
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  publish("/orders", R"({"number": 5})");
  ASSERT_TRUE(waitForBoard(*board.program, "preparing=[5] ready=[]"));

  ASSERT_NO_FATAL_FAILURE(startServer());
  // Published to the new server before the board is back: it only learns of it from the fresh
  // subscription, which also brings back the order the old server had.
  publish("/orders", R"({"number": 9})");
  EXPECT_TRUE(waitForBoard(*board.program, "preparing=[5,9] ready=[]"))
      << board.program->errorOutput();
  EXPECT_FALSE(server_->process().hasLine("queue: CONNECT refused (unknown access token)"))
      << "the new server forgot the board's session";
  const auto lines = board.program->lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "route: /login"), 1)
      << "the board had to sign in again";
  EXPECT_EQ(closeWindow(*board.program, board.window), 0) << board.program->errorOutput();
}

TEST_F(BoardSessionTest, SignOutAsksFirstThenForgetsTheSessionAndShowsTheSignInScreen) {
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  ASSERT_TRUE(hasStoredEntries());
  ASSERT_TRUE(waitForBoard(*board.program, "preparing=[] ready=[]"));

  // The sign-out icon is the last of the two in the top right corner. Clicks go in once the
  // board has come to rest, and keys once the dialog has.
  ASSERT_TRUE(waitForStillPicture(board.window));
  const auto size = display.size(board.window);
  display.click(board.window, size.width - 36, 36);
  ASSERT_TRUE(waitForStillPicture(board.window));
  // The dialog offers "Cancel" first and "Sign out" second to the keyboard.
  display.pressKey(board.window, XK_Tab);
  display.pressKey(board.window, XK_Tab);
  display.pressKey(board.window, XK_Return);

  const auto signedOut = [&](const std::vector<std::string>& lines) {
    return std::count(lines.begin(), lines.end(), "route: /login") == 2;
  };
  EXPECT_TRUE(runUntil([&] { return signedOut(board.program->lines()); }, serverLimit))
      << board.program->errorOutput();
  EXPECT_TRUE(runUntil([] { return !hasStoredEntries(); }, serverLimit))
      << "the keyring still holds the board's session";
  EXPECT_EQ(closeWindow(*board.program, board.window), 0) << board.program->errorOutput();

  // A session that was kept would start on the board.
  auto again = startBoard();
  EXPECT_TRUE(again.program->waitForLine("route: /login", startLimit));
  EXPECT_EQ(closeWindow(*again.program, again.window), 0) << again.program->errorOutput();
}

}  // namespace
}  // namespace pellora::testing
