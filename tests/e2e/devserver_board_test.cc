/*
 * Plays the restaurant's round against a local server: start the server, start the board, sign in
 * from the QR code in the captured window, publish orders over HTTP and wait for the board's trace
 * to show them. `startServer` comes first, since `signIn` and `publish` use `server_` unchecked.
 * An ASSERT in these helpers leaves only the helper itself, so a caller that must not go on wraps
 * the call in `ASSERT_NO_FATAL_FAILURE`.
 */
#include "devserver_board_test.h"

#include "qr_decoder.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <utility>

namespace pellora::testing {

std::size_t countOf(ProgramProcess& program, const std::string& line) {
  const auto& lines = program.lines();
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// `count` is a total since the program started. To wait for a new occurrence, take `countOf`
// beforehand and pass that plus one.
bool waitForCount(ProgramProcess& program, const std::string& line, std::size_t count,
                  std::chrono::milliseconds limit) {
  return runUntil([&] { return countOf(program, line) >= count; }, limit);
}

bool waitForBoard(ProgramProcess& program, const std::string& columns,
                  std::chrono::milliseconds limit) {
  // Ending in " overlay=" forces `columns` to be complete: "preparing=[7]" alone does not match a
  // line that goes on with " ready=[]".
  const std::string prefix = "board: " + columns + " overlay=";
  return runUntil(
      [&] {
        // Searches the whole trace, so a state the board showed earlier also satisfies the wait.
        const auto& lines = program.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(prefix); });
      },
      limit);
}

void DevServerBoardTest::SetUp() {
  PelloraTest::SetUp();
  // A skip in the base class returns only from its own SetUp, so it has to be checked for here.
  if (IsSkipped()) return;
  const char* bundle = g_getenv("PELLORA_E2E_BUNDLE");
  if (bundle == nullptr) {
    GTEST_SKIP() << "PELLORA_E2E_BUNDLE is unset: scripts/test builds the board for the "
                    "development server on port "
                 << PELLORA_E2E_PORT << " and names it there";
  }
  executable_ = std::filesystem::path(bundle) / "pellora";
  // An unset variable skips the case, but a bundle without its executable fails it.
  ASSERT_TRUE(std::filesystem::exists(executable_)) << executable_;
}

void DevServerBoardTest::TearDown() {
  server_.reset();
  PelloraTest::TearDown();
}

void DevServerBoardTest::startServer(std::vector<std::string> options) {
  server_.reset();  // the port is the board's: one server at a time
  // Polls every second so the sign-in takes one, not five.
  options.insert(options.end(), {"--poll-interval", "1", "--state-file",
                                 stateDirectory_.path("devserver-state.json")});
  // The new process is constructed before the assignment would destroy an old one, so without the
  // reset above two servers would compete for the port.
  server_ = std::make_unique<DevServerProcess>(PELLORA_DEVSERVER, PELLORA_E2E_PORT,
                                               std::move(options), sharedEnvironment());
  ASSERT_TRUE(server_->waitUntilListening(startLimit)) << server_->process().errorOutput();
}

DevServerBoardTest::Board DevServerBoardTest::startBoard(
    std::vector<std::string> arguments, std::map<std::string, std::string> environment) {
  auto launch = pellora(std::move(arguments), executable_);
  // `merge` keeps keys that are already present: the launch's own values win over the shared ones,
  // and those win over the caller's.
  launch.environment.merge(sharedEnvironment());
  launch.environment.merge(environment);
  Board board{std::make_unique<ProgramProcess>(launch), 0};
  const auto window = display.waitForMappedWindow(board.program->pid(), startLimit);
  // ASSERT needs a void function, so a missing window is recorded here and the board is returned
  // with window 0.
  EXPECT_TRUE(window) << board.program->errorOutput();
  board.window = window.value_or(0);
  return board;
}

void DevServerBoardTest::closeBoard(Board& board) {
  EXPECT_EQ(closeWindow(*board.program, board.window), 0) << board.program->errorOutput();
}

void DevServerBoardTest::signIn(Board& board) {
  // Taken before approval, so that a board which has been home once must reach it a second time: 1
  // before, 2 awaited.
  const std::size_t signedIn = countOf(*board.program, "route: /home");
  ASSERT_TRUE(board.program->waitForLine("route: /login", startLimit));
  std::string address;
  ASSERT_TRUE(runUntil(
      [&] {
        const auto image = display.capture(board.window);
        // A failed capture, or one without a readable code, just means another try until the
        // limit.
        if (!image) return false;
        for (const auto& text : decodeQrCodes(image.get())) {
          if (text.find("user_code=") != std::string::npos) address = text;
        }
        return !address.empty();
      },
      serverLimit))
      << "no QR code with a user code on the sign-in screen";
  ASSERT_THAT(address, ::testing::StartsWith(server_->url("/realms/restaurant/device")));
  verificationAddress_ = address;
  const auto approved = server_->approveInBrowser(address);
  ASSERT_EQ(approved.status, 200u) << approved.body;
  ASSERT_TRUE(waitForCount(*board.program, "route: /home", signedIn + 1))
      << board.program->errorOutput();
}

void DevServerBoardTest::startSignedInWithOrder(Board& board, int number) {
  board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  // For number 7 this posts {"number": 7} and then waits for "preparing=[7] ready=[]".
  publish("/orders", "{\"number\": " + std::to_string(number) + "}");
  ASSERT_TRUE(waitForBoard(*board.program, "preparing=[" + std::to_string(number) + "] ready=[]"))
      << board.program->errorOutput();
}

void DevServerBoardTest::publish(const std::string& path, const std::string& json) {
  const auto reply = server_->control(path, json);
  ASSERT_EQ(reply.status, 200u) << path << ": " << reply.body;
}

std::vector<std::uint32_t> DevServerBoardTest::stillPixels(XWindowId window, const Area& area,
                                                           std::chrono::milliseconds still) {
  std::vector<std::uint32_t> last;
  auto since = std::chrono::steady_clock::now();
  const auto deadline = since + serverLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    // The condition is never true, so this is a pause of 100 ms in which `runUntil` keeps running.
    runUntil([] { return false; }, 100ms);
    const auto image = display.capture(window);
    auto now = image ? area(image.get()) : std::vector<std::uint32_t>{};
    // A change restarts the period, and so does an empty result, so a failed capture never counts
    // as still. With `still` at 300 ms, about four equal captures in a row are needed.
    if (now.empty() || now != last) {
      last = std::move(now);
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= still) {
      return last;
    }
  }
  return {};
}

}  // namespace pellora::testing
