#pragma once

#include "program_process.h"
#include "stored_session.h"
#include "x11_display.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellora::testing {

using namespace std::chrono_literals;

// A start of the program takes well under a second; the limits only bound a hang.
inline constexpr auto startLimit = 20s;

// Runs the built `pellora` on the test display with its trace lines on, starting and ending
// every case without a stored session.
class PelloraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: run under scripts/test";
    if (!inThrowawayKeyring()) {
      GTEST_SKIP() << "needs the throwaway keyring of scripts/with-keyring: these cases write "
                      "and delete the board's own keyring entries";
    }
    ASSERT_TRUE(display.opened());
    clearStoredSession();
  }
  void TearDown() override {
    if (inThrowawayKeyring()) clearStoredSession();
  }

  static ProgramProcess::Launch pellora(std::vector<std::string> arguments = {},
                                        std::string executable = PELLORA_EXECUTABLE) {
    return {std::move(executable),
            std::move(arguments),
            {{"PELLORA_TRACE", "1"}, {"NO_AT_BRIDGE", "1"}}};
  }

  // Closes the window as a window manager does for a user, and gives the exit status.
  std::optional<int> closeWindow(ProgramProcess& program, XWindowId window) {
    display.requestClose(window);
    return program.waitForExit(startLimit);
  }

  X11Display display;
};

}  // namespace pellora::testing
