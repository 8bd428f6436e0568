// The board signed in against pellora-devserver, as in a restaurant: the code read off the
// screen and approved in the approval page's form, the queue as the kitchen publishes it, a
// restart and a lost connection. Runs the bundle that scripts/test builds for the
// development server's fixed port (PELLORA_E2E_BUNDLE).
#include "devserver_board_test.h"
#include "rendering.h"
#include "virtual_clock.h"

#include <X11/keysym.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pellora::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Every pixel of a capture.
std::vector<std::uint32_t> allPixels(cairo_surface_t* image) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
      pixels.push_back(pixelAt(image, x, y) & 0xffffff);
    }
  }
  return pixels;
}

// The Debian name of the architecture an executable is built for (the ELF header's machine), so
// that a screenshot says which board it shows.
std::string architectureOf(const std::filesystem::path& executable) {
  unsigned char header[20] = {};
  std::ifstream(executable, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
  const unsigned machine = header[18] | (header[19] << 8);  // little-endian on both
  if (machine == 0xb7) return "arm64";
  if (machine == 0x3e) return "amd64";
  return "unknown";
}

// The whole board at rest: unchanged for long enough that a slow board (the arm64 one under qemu)
// is not caught between two frames of a transition.
constexpr auto atRest = 500ms;

class BoardSessionTest : public DevServerBoardTest {
 protected:
  void SetUp() override {
    DevServerBoardTest::SetUp();
    if (IsSkipped()) return;
    startServer();
  }
};

TEST_F(BoardSessionTest, SignsInFromTheScreenShowsTheQueueAndComesBackSignedInAfterARestart) {
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  EXPECT_TRUE(hasStoredEntries());

  publish("/orders", R"({"number": 7})");
  publish("/orders", R"({"number": 12})");
  EXPECT_TRUE(waitForBoard(*board.program, "preparing=[7,12] ready=[]"));
  // With PELLORA_SCREENSHOT_DIR set, the board as it has come to rest is saved there
  // (docs/screenshots/board-e2e-arm64.png is the arm64 board's).
  if (const char* directory = g_getenv("PELLORA_SCREENSHOT_DIR")) {
    ASSERT_FALSE(stillPixels(board.window, allPixels, atRest).empty());
    const auto shown = display.capture(board.window);
    const auto path =
        std::filesystem::path(directory) / ("board-e2e-" + architectureOf(executable_) + ".png");
    EXPECT_TRUE(shown && writePng(shown.get(), path)) << path;
  }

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
        if ((pixelAt(now.get(), x, y) & 0xffffff) == (pixelAt(before.get(), x, y) & 0xffffff)) {
          return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(runUntil(covered, 2s)) << "the overlay does not cover the board";
  closeBoard(board);

  // The tokens come back from the keyring: straight to the board, with the queue as it is now.
  auto again = startBoard();
  EXPECT_TRUE(waitForBoard(*again.program, "preparing=[12] ready=[7]"))
      << again.program->errorOutput();
  EXPECT_THAT(again.program->lines(), Contains("route: /home"));
  EXPECT_THAT(again.program->lines(), Not(Contains("route: /login")));
  closeBoard(again);
}

TEST_F(BoardSessionTest, AfterADroppedConnectionReconnectsAndShowsWhatChangedMeanwhile) {
  Board board;
  ASSERT_NO_FATAL_FAILURE(startSignedInWithOrder(board, 3));

  publish("/drop", R"({"abrupt": true})");
  // Published while the board is away: it only learns of it from the fresh subscription.
  publish("/orders", R"({"number": 21})");
  EXPECT_TRUE(waitForBoard(*board.program, "preparing=[3,21] ready=[]"))
      << board.program->errorOutput();
  closeBoard(board);
}

TEST_F(BoardSessionTest, AfterAServerRestartReconnectsAndShowsWhatChangedMeanwhile) {
  Board board;
  ASSERT_NO_FATAL_FAILURE(startSignedInWithOrder(board, 5));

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
  closeBoard(board);
}

TEST_F(BoardSessionTest, SignOutAsksFirstThenForgetsTheSessionAndShowsTheSignInScreen) {
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  ASSERT_TRUE(hasStoredEntries());
  ASSERT_TRUE(waitForBoard(*board.program, "preparing=[] ready=[]"));

  // The sign-out icon is the last of the two in the top right corner. Clicks go in once the
  // board has come to rest, and keys once the dialog has: once its scrim has darkened the board
  // away from the icon (the icon's own hover and press feedback changes the picture first, and a
  // slow board, as under emulation, draws that long before the dialog), and the picture has
  // stopped changing.
  ASSERT_FALSE(stillPixels(board.window, allPixels, atRest).empty());
  const auto before = display.capture(board.window);
  ASSERT_TRUE(before);
  const auto size = display.size(board.window);
  display.click(board.window, size.width - 36, 36);
  const int x = cairo_image_surface_get_width(before.get()) / 4;
  const int y = cairo_image_surface_get_height(before.get()) * 3 / 4;
  ASSERT_TRUE(runUntil(
      [&] {
        const auto now = display.capture(board.window);
        return now &&
               (pixelAt(now.get(), x, y) & 0xffffff) != (pixelAt(before.get(), x, y) & 0xffffff);
      },
      serverLimit))
      << "no dialog after a click on the sign-out icon";
  ASSERT_FALSE(stillPixels(board.window, allPixels, atRest).empty());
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
  closeBoard(board);

  // A session that was kept would start on the board.
  auto again = startBoard();
  EXPECT_TRUE(again.program->waitForLine("route: /login", startLimit));
  closeBoard(again);
}

// On the wall, `--kiosk`: a tap on the settings icon only shows the hint under it; a press held
// there opens the settings after 2 s, before it is let go.
TEST_F(BoardSessionTest, InKioskModeOnlyAPressHeldOpensTheSettings) {
  auto board = startBoard({"--kiosk"});
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  ASSERT_TRUE(waitForBoard(*board.program, "preparing=[] ready=[]"));
  // The pointer away from the icons first: a tooltip left in place by the start would cover
  // them.
  const auto size = display.size(board.window);
  display.click(board.window, 20, size.height - 20);
  ASSERT_FALSE(stillPixels(board.window, allPixels).empty());
  // The settings icon is the first of the two in the top right corner; the hint comes below it.
  const int x = size.width - 84;
  const int y = 36;
  const auto belowTheIcon = [&](cairo_surface_t* image) {
    std::vector<std::uint32_t> pixels;
    for (int row = y + 28; row < y + 72; ++row) {
      for (int column = x - 60; column < x + 60; ++column) {
        pixels.push_back(pixelAt(image, column, row) & 0xffffff);
      }
    }
    return pixels;
  };
  const auto before = stillPixels(board.window, belowTheIcon);
  ASSERT_FALSE(before.empty());

  display.click(board.window, x, y);
  EXPECT_TRUE(runUntil(
      [&] {
        const auto image = display.capture(board.window);
        return image && belowTheIcon(image.get()) != before;
      },
      serverLimit))
      << "no hint under the icon";
  EXPECT_EQ(countOf(*board.program, "route: /home/settings"), 0u) << "a tap opened the settings";

  display.press(board.window, x, y);
  const bool opened = board.program->waitForLine("route: /home/settings", serverLimit);
  EXPECT_TRUE(opened) << board.program->errorOutput();
  display.release();
  closeBoard(board);
}

}  // namespace
}  // namespace pellora::testing
