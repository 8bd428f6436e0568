#pragma once

#include "devserver_board_test.h"
#include "sped_up_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pellora::testing {

// The board and the development server on one sped-up clock (SpedUpClock), for tests that wait
// through the board's real delays: the connection notice, time-outs, renewals.
class SpedUpBoardTest : public DevServerBoardTest {
 protected:
  void SetUp() override {
    DevServerBoardTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(SpedUpClock::available())
        << PELLORA_LIBFAKETIME << " is missing: scripts/setup installs the Debian package faketime";
  }
  std::map<std::string, std::string> sharedEnvironment() const override {
    return clock_.environment();
  }

  SpedUpClock clock_;
};

}  // namespace pellora::testing
