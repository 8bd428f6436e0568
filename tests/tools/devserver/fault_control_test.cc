/*
 * Drives the server's fault switches over HTTP at /control/faults and checks that reading,
 * switching and refusing leave the whole set in a known state. The first test carries one expected
 * JSON object through its steps, so each answer is compared with everything switched before it.
 * The second runs the refusal of renewals once for each way of turning a fault on, then lifts it
 * and goes on with the same session.
 */
#include "devserver_fixture.h"

#include <gmock/gmock.h>

namespace pellora::devserver::testing {
namespace {

using ::testing::Contains;

using DevServerFaultControlTest = DevServerTest;

TEST_F(DevServerFaultControlTest, FaultsAreReadAndSwitchedByName) {
  // Starting with one fault from the command line shows that options and the control endpoint
  // share one state: only noHeartBeats reads true below.
  start(parseCommandLine({"--no-heart-beats"}).options);
  nlohmann::json expected = {{"refuseRenewals", false},
                             {"stallHandshake", false},
                             {"stallConnect", false},
                             {"noHeartBeats", true},
                             {"refuseConnect", false}};
  EXPECT_EQ(get("/control/faults").json(), expected);

  const auto switched =
      postJson("/control/faults", R"({"stallConnect":true,"noHeartBeats":false})");
  EXPECT_EQ(switched.status, 200u);
  expected["stallConnect"] = true;
  expected["noHeartBeats"] = false;
  EXPECT_EQ(switched.json(), expected) << "the others stay as they were";
  EXPECT_EQ(get("/control/faults").json(), expected);
  EXPECT_THAT(log, Contains("fault stallConnect on"));

  // Each body is refused as a whole. The last one puts a valid switch beside an unknown name, so a
  // server that applied entries one by one could leave refuseConnect on and fail the comparison.
  for (const auto& [body, what] : std::vector<std::pair<std::string, std::string>>{
           {"not json", "not JSON"},
           {"[]", "not an object"},
           {R"({"refuseConnect":"yes"})", "not a boolean"},
           {R"({"refuseConnect":true,"slowDown":true})", "a name that is no fault"},
       }) {
    SCOPED_TRACE(what);
    const auto refused = postJson("/control/faults", body);
    EXPECT_EQ(refused.status, 400u);
    EXPECT_FALSE(refused.error().empty());
    EXPECT_EQ(get("/control/faults").json(), expected) << "nothing switched, not even in part";
  }
  // An empty object names no fault, so it is accepted and changes nothing.
  EXPECT_EQ(post("/control/faults", "{}", "application/json").status, 200u);
  EXPECT_EQ(get("/control/faults").json(), expected);
}

TEST_F(DevServerFaultControlTest, RefusedRenewalsAreInvalidGrantAndLeaveTheSessionUsable) {
  for (const auto how : kFaultSwitches) {
    SCOPED_TRACE(how == FaultSwitch::atStart ? "--refuse-renewals" : "switched at run time");
    startWithFault(how, "--refuse-renewals", "refuseRenewals");
    const auto tokens = signIn();  // the device code grant is no renewal
    const auto refreshToken = tokens["refresh_token"].get<std::string>();

    const auto refused = refresh(refreshToken);
    EXPECT_EQ(refused.status, 400u);
    EXPECT_EQ(refused.header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(refused.error(), "invalid_grant");
    EXPECT_TRUE(refused.json()["error_description"].is_string());
    EXPECT_TRUE(connectPeer(tokens["access_token"].get<std::string>())->waitFor("CONNECTED"))
        << "the access token still works";

    switchFaults({{"refuseRenewals", false}});
    EXPECT_EQ(refresh(refreshToken).status, 200u) << "the refused token was not spent";
  }
}

}  // namespace
}  // namespace pellora::devserver::testing
