/*
 * Ends sign-in sessions through /control/sessions/end and checks from the client's side what stops
 * working: renewals, new connections and open queue connections. A session is named by the
 * session_state of its token response, which a renewal keeps, so one id reaches all tokens that
 * grew from one sign-in. Each test also looks at a session that must stay untouched or a sign-in
 * made afterwards. An empty text from connectRefusal means that the connection was accepted.
 */
#include "devserver_fixture.h"

#include <gmock/gmock.h>

namespace pellora::devserver::testing {
namespace {

using ::testing::UnorderedElementsAre;

class DevServerSessionEndTest : public DevServerTest {
 protected:
  // Whether `peer` is still served: a frame with a receipt gets its RECEIPT.
  static bool served(StompPeer& peer) {
    peer.send({"BEGIN", {{"transaction", "t"}, {"receipt", "alive"}}, {}});
    return peer.waitFor("RECEIPT").has_value();
  }

  static std::string text(const nlohmann::json& tokens, const char* name) {
    return tokens[name].get<std::string>();
  }
};

TEST_F(DevServerSessionEndTest, EndingOneSessionRefusesItsTokensAndClosesOnlyItsConnections) {
  const auto first = signIn();
  // Renewing gives the session a second access token, so that the older one can be checked along
  // with the newest.
  const auto renewed = refresh(text(first, "refresh_token")).json();
  const auto other = signIn();
  const auto id = text(first, "session_state");
  auto firstPeer = subscribedPeer(text(renewed, "access_token"));
  auto secondPeer = subscribedPeer(text(renewed, "access_token"));
  auto otherPeer = subscribedPeer(text(other, "access_token"));

  // Both peers on the renewed token count for the first session and the third peer for the other.
  // The matcher leaves the order of the list open.
  EXPECT_THAT(
      get("/control/sessions").json()["sessions"],
      UnorderedElementsAre(
          nlohmann::json{{"session", id}, {"ended", false}, {"connections", 2}},
          nlohmann::json{
              {"session", text(other, "session_state")}, {"ended", false}, {"connections", 1}}));

  const auto ended = postJson("/control/sessions/end", nlohmann::json{{"session", id}}.dump());
  EXPECT_EQ(ended.status, 200u);
  // The braces around id make a one-element array, so the answer is expected to list the ended
  // sessions even when there is just one.
  EXPECT_EQ(ended.json(), (nlohmann::json{{"ended", {id}}, {"closedConnections", 2}}));

  for (auto* peer : {firstPeer.get(), secondPeer.get()}) {
    const auto error = peer->waitFor("ERROR");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->header("message"), "Session ended");
    EXPECT_TRUE(peer->waitUntilClosed());
  }
  EXPECT_TRUE(served(*otherPeer));

  const auto refused = refresh(text(renewed, "refresh_token"));
  EXPECT_EQ(refused.status, 400u);
  EXPECT_EQ(refused.error(), "invalid_grant");
  EXPECT_EQ(connectRefusal(text(renewed, "access_token")), "Invalid access token");
  EXPECT_EQ(connectRefusal(text(first, "access_token")), "Invalid access token")
      << "every access token of the session, not only the newest";

  EXPECT_EQ(refresh(text(other, "refresh_token")).status, 200u);
  // An ended session stays listed with no connections, so ending it again finds it and answers
  // 200, not the 404 of an unknown name.
  EXPECT_EQ(postJson("/control/sessions/end", nlohmann::json{{"session", id}}.dump()).status, 200u)
      << "ending it again changes nothing";
  EXPECT_THAT(
      get("/control/sessions").json()["sessions"],
      ::testing::Contains(nlohmann::json{{"session", id}, {"ended", true}, {"connections", 0}}));
}

TEST_F(DevServerSessionEndTest, EndingEverySessionLeavesNewSignInsWorking) {
  const auto first = signIn();
  const auto second = signIn();
  auto peer = subscribedPeer(text(first, "access_token"));

  // A request that names no session ends all of them. This differs from an empty name, which the
  // next test expects to be refused with 400.
  const auto ended = postJson("/control/sessions/end");
  EXPECT_EQ(ended.status, 200u);
  EXPECT_THAT(ended.json()["ended"],
              UnorderedElementsAre(first["session_state"], second["session_state"]));
  EXPECT_TRUE(peer->waitUntilClosed());
  for (const auto& tokens : {first, second}) {
    EXPECT_EQ(refresh(text(tokens, "refresh_token")).error(), "invalid_grant");
    EXPECT_EQ(connectRefusal(text(tokens, "access_token")), "Invalid access token");
  }

  const auto fresh = signIn();
  EXPECT_EQ(connectRefusal(text(fresh, "access_token")), "");
  EXPECT_EQ(refresh(text(fresh, "refresh_token")).status, 200u);
}

TEST_F(DevServerSessionEndTest, RefusesWhatNamesNoSession) {
  signIn();
  // A well-formed but unknown name gives 404; an empty name, a number or a body that is not JSON
  // gives 400. None of these may fall back to ending every session, which the last check confirms
  // on the session signed in above.
  for (const auto& [body, status] : std::vector<std::pair<std::string, unsigned>>{
           {R"({"session":"no-such-session"})", 404u},
           {R"({"session":""})", 400u},
           {R"({"session":7})", 400u},
           {"not json", 400u},
       }) {
    SCOPED_TRACE(body);
    EXPECT_EQ(postJson("/control/sessions/end", body).status, status);
  }
  EXPECT_EQ(get("/control/sessions/end").status, 405u);
  EXPECT_EQ(get("/control/sessions").json()["sessions"][0]["ended"], false);
}

}  // namespace
}  // namespace pellora::devserver::testing
