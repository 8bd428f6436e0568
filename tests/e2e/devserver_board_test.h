#pragma once

#include "devserver_process.h"
#include "file_fixtures.h"
#include "pellora_test.h"

#include <cairo.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellora::testing {

// Real time: the board's poll interval, a sign-in round or a reconnect take a second or two.
inline constexpr auto serverLimit = 20s;

// How often the program has written `line` so far, and waiting until it has written it `count`
// times.
std::size_t countOf(ProgramProcess& program, const std::string& line);
bool waitForCount(ProgramProcess& program, const std::string& line, std::size_t count,
                  std::chrono::milliseconds limit = serverLimit);
// Waits for the board to show exactly these columns ("preparing=[7,12] ready=[]"), whatever the
// overlay does meanwhile.
bool waitForBoard(ProgramProcess& program, const std::string& columns,
                  std::chrono::milliseconds limit = serverLimit);

// The board signed in against pellora-devserver, as in a restaurant: the bundle that scripts/test
// builds for the server's fixed port (PELLORA_E2E_BUNDLE; without it the cases skip), the server
// with a state file of the case's own, the code read off the screen and approved in the approval
// page's form, and the queue as the kitchen publishes it.
class DevServerBoardTest : public PelloraTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Added to the environment of both the server and the board (a clock of their own).
  virtual std::map<std::string, std::string> sharedEnvironment() const { return {}; }

  // Starts the server, or starts it again as a restart does: the same port and state file, so it
  // still knows the board's session and the queue. `options` come before the test's own.
  void startServer(std::vector<std::string> options = {});
  // As a crash or a power cut: no close frames, and the port refuses connections from now on.
  void stopServer() { server_.reset(); }

  struct Board {
    std::unique_ptr<ProgramProcess> program;
    XWindowId window = 0;
  };
  // `arguments` and `environment` are added to the board's own.
  Board startBoard(std::vector<std::string> arguments = {},
                   std::map<std::string, std::string> environment = {});
  // Closes the board's window as a person would; it must end well.
  void closeBoard(Board& board);

  // Reads the QR code off the sign-in screen and approves it as a person with a phone would.
  // The address it read (with the user code) is kept in `verificationAddress_`.
  void signIn(Board& board);
  // Starts the board into `board` and signs it in, then publishes order `number` and waits until
  // the board shows it, alone in the preparing column.
  void startSignedInWithOrder(Board& board, int number);
  // POSTs to the server's control API as the kitchen does.
  void publish(const std::string& path, const std::string& json = "{}");

  // What `area` picks from the window's pixels once two captures a little apart agree on it: no
  // page transition, fade or entrance is running there. Empty when they never do. `still` is how
  // long the captures must agree: a slow board (under emulation, on a busy machine) may draw fewer
  // than ten frames a second, so two captures 100 ms apart can agree in the middle of a transition.
  using Area = std::function<std::vector<std::uint32_t>(cairo_surface_t* image)>;
  std::vector<std::uint32_t> stillPixels(XWindowId window, const Area& area,
                                         std::chrono::milliseconds still = 100ms);

  std::filesystem::path executable_;
  TemporaryDirectory stateDirectory_{"pellora-e2e-devserver-XXXXXX"};
  std::unique_ptr<DevServerProcess> server_;
  std::string verificationAddress_;
};

}  // namespace pellora::testing
