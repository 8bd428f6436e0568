// The board's feed from pellora-devserver when the connection fails: the notice when the feed
// stays down, a session ended on the server, a start with an expired session before the server
// is up, and a server that takes the connection and never answers. The board and the server run
// on one sped-up clock (SpedUpClock), so the board's delays of 15 and 30 s pass in a tenth of
// the time. Runs the bundle that scripts/test builds for the development server's fixed port
// (PELLORA_E2E_BUNDLE).
#include "sped_up_board_test.h"
#include "virtual_clock.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pellora::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;
using RealClock = std::chrono::steady_clock;

// The board's delays, on the sped-up clock.
constexpr auto noticeDelay = 15s;
constexpr auto connectionTimeout = 30s;
constexpr auto renewalRetry = 30s;
constexpr auto reconnectDelay = 5s;
// The longest wait between reconnects while they keep failing.
constexpr auto longestReconnectDelay = 30s;

// The pixels of the strip where the notice shows: the top row of the board left of its two
// buttons.
std::vector<std::uint32_t> noticeArea(cairo_surface_t* surface) {
  std::vector<std::uint32_t> pixels;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  for (int y = 16; y < 64; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = width / 2; x < width - 130; ++x) pixels.push_back(row[x] & 0xffffff);
  }
  return pixels;
}

std::size_t differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

class BoardConnectionTest : public SpedUpBoardTest {
 protected:
  // A member of GET /control/state; -1 when the server does not answer.
  std::int64_t serverState(const std::string& member) {
    const auto reply = server_->inspect("/state");
    if (reply.status != 200) return -1;
    const auto state = nlohmann::json::parse(reply.body, nullptr, false);
    return state.contains(member) ? state[member].get<std::int64_t>() : -1;
  }

  // The notice's strip once it has come to rest (no fade or entrance running).
  std::vector<std::uint32_t> stillNoticeArea(XWindowId window) {
    return stillPixels(window, noticeArea);
  }
};

TEST_F(BoardConnectionTest, TellsOfALostFeedOnlyOnceItStaysDownAndNoLongerWhenItIsBack) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  Board board;
  ASSERT_NO_FATAL_FAILURE(startSignedInWithOrder(board, 3));
  ProgramProcess& program = *board.program;
  const auto live = stillNoticeArea(board.window);
  ASSERT_FALSE(live.empty());
  // The first connection may have been slow on a busy machine; only what follows counts.
  const std::size_t shown = countOf(program, "connection-notice: shown");
  const std::size_t hidden = countOf(program, "connection-notice: hidden");

  // A break that the board mends by reconnecting at once is no news for the guests.
  const auto dropped = RealClock::now();
  publish("/drop", R"({"abrupt": true})");
  publish("/orders", R"({"number": 4})");
  EXPECT_TRUE(waitForBoard(program, "preparing=[3,4] ready=[]")) << program.errorOutput();
  runUntil([&] { return RealClock::now() - dropped > SpedUpClock::real(2 * noticeDelay); },
           serverLimit);
  EXPECT_EQ(countOf(program, "connection-notice: shown"), shown)
      << "the notice showed for a break of a few seconds";

  stopServer();
  const auto stopped = RealClock::now();
  ASSERT_TRUE(waitForCount(program, "connection-notice: shown", shown + 1))
      << program.errorOutput();
  EXPECT_GE(RealClock::now() - stopped, SpedUpClock::real(noticeDelay * 2 / 3))
      << "the notice did not wait for the feed to stay down";
  EXPECT_GT(differences(stillNoticeArea(board.window), live), 1000u)
      << "the notice is not to be seen in the top right corner";

  ASSERT_NO_FATAL_FAILURE(startServer());
  // Published to the new server before the board is back: it shows once the feed is live again.
  publish("/orders", R"({"number": 9})");
  EXPECT_TRUE(waitForBoard(program, "preparing=[3,4,9] ready=[]")) << program.errorOutput();
  EXPECT_TRUE(waitForCount(program, "connection-notice: hidden", hidden + 1));
  EXPECT_EQ(differences(stillNoticeArea(board.window), live), 0u)
      << "the top right corner does not look as it did before the break";
  closeBoard(board);
}

TEST_F(BoardConnectionTest, ASessionEndedOnTheServerSendsTheBoardToTheSignInScreen) {
  // The token's renewal is far off: only the refused reconnects can tell the board in time.
  ASSERT_NO_FATAL_FAILURE(startServer({"--token-lifetime", "3600"}));
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  ProgramProcess& program = *board.program;
  ASSERT_TRUE(waitForBoard(program, "preparing=[] ready=[]"));
  ASSERT_TRUE(runUntil([&] { return serverState("connections") == 1; }, serverLimit));
  ASSERT_TRUE(hasStoredEntries());

  const auto ended = server_->control("/sessions/end");
  ASSERT_EQ(ended.status, 200u) << ended.body;
  EXPECT_TRUE(waitForCount(program, "route: /login", 2)) << program.errorOutput();
  EXPECT_TRUE(runUntil([] { return !hasStoredEntries(); }, serverLimit))
      << "the keyring still holds the ended session";
  ProgramProcess& server = server_->process();
  EXPECT_EQ(countOf(server, "refresh refused: the session was ended"), 1u);

  // A new sign-in is a new session, and its feed works.
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  publish("/orders", R"({"number": 11})");
  EXPECT_TRUE(waitForBoard(program, "preparing=[11] ready=[]")) << program.errorOutput();
  EXPECT_EQ(countOf(server, "refresh refused: the session was ended"), 1u)
      << "the ended session was offered again";
  closeBoard(board);
}

TEST_F(BoardConnectionTest, StartsWithAnExpiredSessionBeforeTheServerIsUpAndRenewsItOnceItIs) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  Board board;
  ASSERT_NO_FATAL_FAILURE(startSignedInWithOrder(board, 4));
  ASSERT_EQ(closeWindow(*board.program, board.window), 0) << board.program->errorOutput();

  // A power cut of ten minutes: the access token (five minutes) has expired by the time the
  // board is back, the refresh token (half an hour) has not, and the network comes last.
  stopServer();
  clock_.skip(10min);
  const auto expiry = storedExpiry();
  ASSERT_TRUE(expiry);
  ASSERT_LT(std::chrono::microseconds(expiry->microsecondsSinceEpoch()),
            clock_.now().time_since_epoch())
      << "the stored access token has not expired: the case would prove nothing";
  auto again = startBoard();
  ProgramProcess& program = *again.program;
  EXPECT_TRUE(program.waitForLine("route: /home", startLimit)) << program.errorOutput();

  ASSERT_NO_FATAL_FAILURE(startServer());
  publish("/orders", R"({"number": 5})");
  // Renewed at the next try, which is at most one retry period away.
  EXPECT_TRUE(waitForBoard(program, "preparing=[4,5] ready=[]",
                           SpedUpClock::real(renewalRetry + 2 * reconnectDelay) + 3s))
      << program.errorOutput();
  EXPECT_THAT(server_->process().lines(), Contains("tokens refreshed"));
  EXPECT_THAT(program.lines(), Not(Contains("route: /login")));
  EXPECT_TRUE(hasStoredEntries());
  closeBoard(again);
}

TEST_F(BoardConnectionTest, GivesUpAConnectionTheServerLeavesUnansweredAndConnectsOnceItAnswers) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  auto board = startBoard();
  ASSERT_NO_FATAL_FAILURE(signIn(board));
  ProgramProcess& program = *board.program;
  ASSERT_TRUE(waitForBoard(program, "preparing=[] ready=[]"));

  struct Stall {
    const char* fault;
    // The member of /control/state that counts the attempts held.
    const char* held;
    std::int64_t order;
  };
  const Stall stalls[] = {
      {"stallHandshake", "stalledHandshakes", 31},  // the WebSocket upgrade is never answered
      {"stallConnect", "stalledConnects", 32},      // the socket opens, CONNECT is never answered
  };
  std::string columns;
  for (const Stall& stall : stalls) {
    SCOPED_TRACE(stall.fault);
    const std::size_t shown = countOf(program, "connection-notice: shown");
    const std::size_t hidden = countOf(program, "connection-notice: hidden");
    publish("/faults", nlohmann::json{{stall.fault, true}}.dump());
    publish("/drop", R"({"abrupt": true})");

    ASSERT_TRUE(runUntil([&] { return serverState(stall.held) == 1; }, serverLimit))
        << "the board made no new attempt";
    const auto held = RealClock::now();
    EXPECT_TRUE(runUntil([&] { return serverState(stall.held) == 0; }, serverLimit))
        << "the board never gave up the attempt";
    const auto heldFor = RealClock::now() - held;
    EXPECT_GE(heldFor, SpedUpClock::real(connectionTimeout * 2 / 3)) << "gave up too soon";
    EXPECT_LE(heldFor, SpedUpClock::real(connectionTimeout) + 2s) << "gave up too late";
    EXPECT_TRUE(runUntil([&] { return serverState(stall.held) == 1; }, serverLimit))
        << "the board did not try again";
    // An open socket without CONNECTED is no feed.
    EXPECT_TRUE(waitForCount(program, "connection-notice: shown", shown + 1));

    publish("/faults", nlohmann::json{{stall.fault, false}}.dump());
    publish("/orders", nlohmann::json{{"number", stall.order}}.dump());
    columns += (columns.empty() ? "" : ",") + std::to_string(stall.order);
    EXPECT_TRUE(waitForBoard(program, "preparing=[" + columns + "] ready=[]",
                             SpedUpClock::real(connectionTimeout + longestReconnectDelay) + 3s))
        << program.errorOutput();
    EXPECT_TRUE(waitForCount(program, "connection-notice: hidden", hidden + 1));
    EXPECT_EQ(serverState(stall.held), 0);
  }
  closeBoard(board);
}

}  // namespace
}  // namespace pellora::testing
