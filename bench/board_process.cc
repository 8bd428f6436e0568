/*
 * Orders numbers through the server's control API and reads the board's trace lines to see them
 * arrive; a refused call or a timeout ends the process.
 */
#include "board_process.h"

#include "virtual_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pellora::bench {

using namespace std::chrono_literals;

void fail(const std::string& why, testing::ProgramProcess* program) {
  std::fprintf(stderr, "%s\n", why.c_str());
  if (program) std::fprintf(stderr, "%s\n", program->errorOutput().c_str());
  std::exit(1);
}

void waitReal(std::chrono::milliseconds duration) {
  testing::runUntil([] { return false; }, duration);
}

// Despite the name nothing is thrown: any status but 200 ends the process through fail().
void postOrThrow(testing::DevServerProcess& server, const std::string& path,
                 const std::string& body) {
  const auto reply = server.control(path, body);
  if (reply.status != 200) fail("the control API refused " + path + ": " + reply.body);
}

std::size_t numbersIn(const std::string& boardLine) {
  const auto open = boardLine.find('[');
  const auto close = boardLine.find(']');
  if (open == std::string::npos || close == open + 1) return 0;
  // Commas inside the brackets plus one: [4,5,6] has two and gives 3. An empty list would give 1,
  // so it returns 0 above.
  return static_cast<std::size_t>(
             std::count(boardLine.begin() + open, boardLine.begin() + close, ',')) +
         1;
}

void showTwoHundredNumbers(testing::DevServerProcess& server, testing::ProgramProcess& board) {
  if (!board.waitForLine("board: preparing=[] ready=[] overlay=none", 30s)) {
    fail("the board did not connect", &board);
  }
  for (int number = 1; number <= 200; ++number) {
    postOrThrow(server, "/orders", "{\"number\": " + std::to_string(number) + "}");
  }
  const bool shown = testing::runUntil(
      [&] {
        // Only the first list is counted, so one line must hold all 200 in preparing; 199 there
        // and one in ready does not match.
        const auto& lines = board.lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.starts_with("board: ") && numbersIn(line) == 200;
        });
      },
      30s);
  if (!shown) fail("the board never showed 200 numbers", &board);
  waitReal(2s);  // entrances and the allocation settle
}

}  // namespace pellora::bench
