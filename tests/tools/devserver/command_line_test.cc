/*
 * These tests pin down how the server's command line becomes options: each calls parseCommandLine
 * and reads the returned struct, with no server started. Accepted input is checked field by field
 * against what was passed, then against what is left when an option is absent. Rejected input has
 * to end in std::invalid_argument.
 */
#include "devserver_options.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace pellora::devserver {
namespace {

using namespace std::chrono_literals;

TEST(DevServerCommandLineTest, ReadsEveryOptionInBothForms) {
  // Values come either as a separate argument ("--port", "9000") or after "="
  // ("--code-lifetime=120"); the plain switches take none.
  const auto line = parseCommandLine({"--port", "9000", "--code-lifetime=120", "--poll-interval",
                                      "2", "--token-lifetime=150", "--no-receipt", "--simulate=3",
                                      "--auto-approve", "--state-file", "/var/lib/board/state.json",
                                      "--refuse-renewals", "--stall-handshake", "--stall-connect",
                                      "--no-heart-beats", "--refuse-connect"});
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.options.port, 9000);
  EXPECT_EQ(line.options.codeLifetime, 120s);
  EXPECT_EQ(line.options.pollInterval, 2s);
  EXPECT_EQ(line.options.tokenLifetime, 150s);
  EXPECT_FALSE(line.options.receiptOnDisconnect);
  EXPECT_EQ(line.options.simulatePeriod, 3s);
  EXPECT_TRUE(line.options.autoApprove);
  EXPECT_EQ(line.options.stateFile, "/var/lib/board/state.json");
  EXPECT_TRUE(line.options.faults.refuseRenewals);
  EXPECT_TRUE(line.options.faults.stallHandshake);
  EXPECT_TRUE(line.options.faults.stallConnect);
  EXPECT_TRUE(line.options.faults.noHeartBeats);
  EXPECT_TRUE(line.options.faults.refuseConnect);

  // A bare --simulate turns the simulator on with its default period, while leaving it out keeps
  // the period empty, so on and off stay distinguishable.
  const auto defaults = parseCommandLine({"--simulate"});
  EXPECT_EQ(defaults.options.port, 8080);
  EXPECT_EQ(defaults.options.simulatePeriod, kDefaultSimulatePeriod);
  EXPECT_TRUE(defaults.options.receiptOnDisconnect);
  EXPECT_FALSE(parseCommandLine({}).options.simulatePeriod);
  EXPECT_FALSE(parseCommandLine({}).options.stateFile);
  EXPECT_EQ(faultsJson(parseCommandLine({}).options.faults), faultsJson(Faults{}))
      << "no fault unless asked for";
}

TEST(DevServerCommandLineTest, RefusesWhatItDoesNotUnderstand) {
  // Each list isolates one mistake: 65536 is one above the largest port, "80x" has a valid number
  // with a tail, and "--refuse-renewal" lacks the final "s", so near matches are not accepted.
  for (const auto& arguments : std::vector<std::vector<std::string_view>>{
           {"--port"},
           {"--port", "65536"},
           {"--port", "80x"},
           {"--poll-interval", "0"},
           {"--token-lifetime=-5"},
           {"--simulate", "3"},  // the period goes with "="; a loose 3 is no option
           {"--no-receipt=yes"},
           {"--stall-connect=yes"},
           {"--refuse-renewal"},
           {"--state-file"},
           {"--state-file="},
           {"--verbose"}}) {
    EXPECT_THROW(parseCommandLine(arguments), std::invalid_argument) << arguments.front();
  }
}

}  // namespace
}  // namespace pellora::devserver
