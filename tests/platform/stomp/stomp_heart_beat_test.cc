/*
 * Runs planHeartBeats over a table of server headers and own periods and compares both resulting
 * periods, where zero stands for no heart-beats in that direction.
 */
#include "stomp/stomp_heart_beat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using pellora::stomp::HeartBeatPlan;
using pellora::stomp::planHeartBeats;
using std::chrono::milliseconds;

TEST(StompHeartBeatTest, TheSlowerPeriodWinsAndZeroOnEitherSideMeansNone) {
  struct Case {
    std::optional<std::string> server;
    milliseconds outgoing;
    milliseconds incoming;
    HeartBeatPlan plan;
  };
  // The server's second number is matched with our outgoing period and its first with our incoming
  // one. For "10000,3000" and 5000 both ways we send every max(5000, 3000) = 5000 ms and check
  // every max(5000, 10000) = 10000 ms. A zero on one side switches off that direction only, so
  // "0,1" still sends. Blanks around the numbers are accepted; a single number, a negative one or
  // letters give the same empty plan as no header.
  const Case cases[] = {
      {std::nullopt, milliseconds(5000), milliseconds(5000), {}},
      {"0,0", milliseconds(5000), milliseconds(5000), {}},
      {"10000,3000",
       milliseconds(5000),
       milliseconds(5000),
       {milliseconds(5000), milliseconds(10000)}},
      {"1000,8000",
       milliseconds(5000),
       milliseconds(5000),
       {milliseconds(8000), milliseconds(5000)}},
      {"0,1", milliseconds(5000), milliseconds(5000), {milliseconds(5000), milliseconds(0)}},
      {" 7000 , 0 ", milliseconds(5000), milliseconds(5000), {milliseconds(0), milliseconds(7000)}},
      {"10000,10000", milliseconds(0), milliseconds(5000), {milliseconds(0), milliseconds(10000)}},
      {"10000,10000", milliseconds(5000), milliseconds(0), {milliseconds(10000), milliseconds(0)}},
      {"5000", milliseconds(5000), milliseconds(5000), {}},
      {"-1,5000", milliseconds(5000), milliseconds(5000), {}},
      {"a,b", milliseconds(5000), milliseconds(5000), {}},
      // Periods the timers cannot count in microseconds become a day.
      {"9223372036854775807,9223372036854775807",
       milliseconds(5000),
       milliseconds(5000),
       {milliseconds(86400000), milliseconds(86400000)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server.value_or("(none)"));
    const auto plan = planHeartBeats(c.server, c.outgoing, c.incoming);
    EXPECT_EQ(plan.sendEvery, c.plan.sendEvery);
    EXPECT_EQ(plan.checkEvery, c.plan.checkEvery);
  }
}
