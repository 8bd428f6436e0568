/*
 * Runs KioskOptions::fromArguments over a table of argument lists and compares both resulting
 * flags with the expected ones.
 */
#include "core/config/kiosk_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora {
namespace {

TEST(KioskOptionsTest, ReadFromTheEntryArguments) {
  // The rows also fix the order rules: "--kiosk-guard=none" counts even when it precedes
  // "--kiosk", and of two guard values the last one wins, so none followed by hold gives hold. An
  // expected {} stands for the defaults of KioskOptions.
  const struct {
    std::vector<std::string> arguments;
    KioskOptions expected;
  } cases[] = {
      {{}, {}},
      {{"--kiosk"}, {.kiosk = true, .holdGuard = true}},
      {{"--kiosk", "--kiosk"}, {.kiosk = true, .holdGuard = true}},
      {{"--kiosk-guard=none", "--kiosk"}, {.kiosk = true, .holdGuard = false}},
      {{"--kiosk", "--kiosk-guard=hold"}, {.kiosk = true, .holdGuard = true}},
      // Only the desktop: the guard has nothing to guard.
      {{"--kiosk-guard=hold"}, {}},
      // A value it does not know keeps the buttons guarded.
      {{"--kiosk", "--kiosk-guard=off"}, {.kiosk = true, .holdGuard = true}},
      {{"--kiosk", "--kiosk-guard"}, {.kiosk = true, .holdGuard = true}},
      {{"--kiosk", "--kiosk-guard=none", "--kiosk-guard=hold"}, {.kiosk = true, .holdGuard = true}},
      // After "--" nothing is an option.
      {{"--", "--kiosk"}, {}},
      {{"--kiosk", "--", "--kiosk-guard=none"}, {.kiosk = true, .holdGuard = true}},
      {{"--kiosk=yes", "-kiosk", "kiosk"}, {}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& argument : c.arguments) line += argument + " ";
    // Rows have no names, so a failure shows the joined arguments instead. EXPECT lets the
    // remaining rows run after a failure.
    SCOPED_TRACE(line);
    const KioskOptions options = KioskOptions::fromArguments(c.arguments);
    EXPECT_EQ(options.kiosk, c.expected.kiosk);
    EXPECT_EQ(options.holdGuard, c.expected.holdGuard);
  }
}

}  // namespace
}  // namespace pellora
