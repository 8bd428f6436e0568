/*
 * Checks that tokens, sessions and orders outlive the server in a JSON file, and that a file it
 * cannot use stops the start. Tests make changes over HTTP, start another server on the same path
 * and try the old tokens against it. The fixture keeps the options, so a test that alters them
 * must call restart() before they count. The virtual clock runs on across restarts, which lets
 * expiries be checked over a stop. The last two tests cover the program's exit code and a save
 * that fails.
 */
#include "state_file.h"
#include "devserver_fixture.h"
#include "file_fixtures.h"

#include <gmock/gmock.h>

#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pellora::devserver::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The server with a state file in a fresh directory; restart() is a second server on the same
// file, as after the program was stopped and started again.
class DevServerStateFileTest : public DevServerTest {
 protected:
  // The members are already built when this body runs, so path is ready to be copied into the
  // options before the server starts.
  DevServerStateFileTest() {
    options.stateFile = path.string();
    start(options);
  }
  // The server goes before its directory.
  ~DevServerStateFileTest() override { server.reset(); }

  void restart() { start(options); }

  std::string fileText() const {
    // A file that cannot be opened gives an empty text and no failure. A test that checks what is
    // not in the file must therefore first make sure that it exists.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The order of these members matters: directory is made from folder and path from directory, and
  // members are built in the order of declaration.
  pellora::testing::TemporaryDirectory folder{"pellora-devserver-state-XXXXXX"};
  const std::filesystem::path directory{folder.path()};
  const std::filesystem::path path = directory / "state.json";
  DevServerOptions options;
};

TEST_F(DevServerStateFileTest, SessionsAndOrdersOutliveARestart) {
  const auto first = signIn();
  // This spends the first refresh token. The file has to remember spent tokens too, or the reuse
  // after the restart would look like a token never issued.
  const auto renewed = refresh(first["refresh_token"].get<std::string>());
  ASSERT_EQ(renewed.status, 200u);
  const auto second = renewed.json();
  postJson("/control/orders", R"({"number":7})");
  postJson("/control/orders", R"({"number":12})");
  postJson("/control/orders/7/ready");

  restart();

  EXPECT_EQ(connectRefusal(second["access_token"].get<std::string>()), "");
  const auto reused = refresh(first["refresh_token"].get<std::string>());
  EXPECT_EQ(reused.error(), "invalid_grant");
  EXPECT_THAT(reused.json()["error_description"].get<std::string>(), HasSubstr("reuse"))
      << "known as used, not merely unknown";
  const auto again = refresh(second["refresh_token"].get<std::string>());
  ASSERT_EQ(again.status, 200u) << again.body;
  EXPECT_EQ(again.json()["session_state"], first["session_state"]) << "the same sign-in goes on";

  auto peer = subscribedPeer(second["access_token"].get<std::string>());
  const auto snapshot = peer->waitFor("MESSAGE");
  ASSERT_TRUE(snapshot);
  // Order 7 comes back in the ready column, but newlyReadyNumber is null although 7 was the last
  // order to become ready.
  EXPECT_EQ(snapshot->body, R"({"preparing":[12],"ready":[7],"newlyReadyNumber":null})");
  // The restored queue goes on changing as before.
  EXPECT_EQ(postJson("/control/orders/12/ready").status, 200u);
  // Order 7 is known from the file, so adding it again conflicts even though the new server never
  // saw it added.
  EXPECT_EQ(postJson("/control/orders", R"({"number":7})").status, 409u);
  EXPECT_THAT(problems, IsEmpty());
}

TEST_F(DevServerStateFileTest, ExpiriesAreKeptAsInstants) {
  // The running server was started without this lifetime, so the restart is needed before the
  // sign-ins.
  options.tokenLifetime = 60s;
  restart();
  const auto early = signIn();
  clock.advance(61s);
  const auto late = signIn();

  restart();
  // The answer is that the token expired, not that it is invalid, so the restored server still
  // recognises a token past its time.
  EXPECT_EQ(connectRefusal(early["access_token"].get<std::string>()), "Access token expired");
  EXPECT_EQ(connectRefusal(late["access_token"].get<std::string>()), "");

  // Time that passes while the server is down counts too.
  server.reset();
  // No time had passed since the second sign-in, so its token had all of its 60 s left when the
  // server stopped. A file that kept the time left instead of the instant would still let it
  // connect here.
  clock.advance(61s);
  restart();
  EXPECT_EQ(connectRefusal(late["access_token"].get<std::string>()), "Access token expired");

  // The refresh token was issued 61 s before this step, so it is now 31 min 1 s old and past the
  // idle limit of 30 min.
  clock.advance(30min);
  restart();
  EXPECT_EQ(refresh(late["refresh_token"].get<std::string>()).error(), "invalid_grant")
      << "an idle refresh token still expires";
}

TEST_F(DevServerStateFileTest, AnEndedSessionStaysEndedAfterARestart) {
  const auto ended = signIn();
  const auto kept = signIn();
  const auto end = [&](const nlohmann::json& tokens) {
    return postJson("/control/sessions/end",
                    nlohmann::json{{"session", tokens["session_state"]}}.dump())
        .status;
  };
  ASSERT_EQ(end(ended), 200u);

  restart();
  EXPECT_EQ(refresh(ended["refresh_token"].get<std::string>()).error(), "invalid_grant");
  EXPECT_EQ(connectRefusal(ended["access_token"].get<std::string>()), "Invalid access token");
  // The end was stored for the one session alone; the other comes back usable.
  EXPECT_EQ(connectRefusal(kept["access_token"].get<std::string>()), "");

  // The restored access token still knows its session.
  ASSERT_EQ(end(kept), 200u);
  EXPECT_EQ(connectRefusal(kept["access_token"].get<std::string>()), "Invalid access token");
}

TEST_F(DevServerStateFileTest, TheFileHoldsOnlyTokenDigestsAndOnlyItsOwnerMayReadIt) {
  const auto first = signIn();
  const auto second = refresh(first["refresh_token"].get<std::string>()).json();
  ASSERT_TRUE(std::filesystem::exists(path));

  const std::string text = fileText();
  for (const auto& tokens : {first, second}) {
    for (const char* name : {"access_token", "refresh_token", "id_token"}) {
      // Only the part after the last dot is searched for. If a token had no dot, rfind would give
      // npos, adding 1 would wrap to 0, and the whole token would be searched for.
      const auto token = tokens[name].get<std::string>();
      // The last part is the random one; the others are base64 of claims anyone can read.
      const auto signature = token.substr(token.rfind('.') + 1);
      EXPECT_THAT(text, Not(HasSubstr(signature))) << name;
    }
  }
  // Without this check, the searches above would also pass on a file that held no tokens at all.
  EXPECT_THAT(text,
              HasSubstr(IdentityProvider::tokenDigest(second["access_token"].get<std::string>())));

  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask leaves only the permission bits; 0600 lets the owner read and write and gives nobody
  // else access.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Saving goes through a file with this ending, as the message in the failed-save test shows, and
  // none may be left behind.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(DevServerStateFileTest, AnUnreadableOrMalformedFileStopsTheStart) {
  // A SHA-256 digest in hexadecimal has 64 digits, so this one has the right form though it was
  // not made from a token.
  const std::string digest(64, 'a');
  const std::string token = R"({"sha256":")" + digest + R"(","expiresAt":"2026-03-14T12:00:00Z"})";
  // Fills in a file that is complete except for its access tokens and orders, so a case can break
  // one of them while the rest stays well formed.
  const auto file = [](const std::string& access, const std::string& orders) {
    return R"({"version":1,"accessTokens":[)" + access + R"(],"refreshTokens":[],"orders":)" +
           orders + "}";
  };
  const std::string noOrders = R"({"preparing":[],"ready":[]})";
  // Port 0 lets the system pick a free port, so these servers can start while the fixture's own is
  // still running.
  options.port = 0;
  for (const auto& [text, what] : std::vector<std::pair<std::string, std::string>>{
           {"", "empty"},
           {"not json", "not JSON"},
           {"[]", "not an object"},
           {R"({"version":2,"accessTokens":[],"refreshTokens":[],"orders":)" + noOrders + "}",
            "another version"},
           {file("", "{}"), "no order columns"},
           {file(R"({"sha256":"plain-token-text","expiresAt":"2026-03-14T12:00:00Z"})", noOrders),
            "a digest that is not one"},
           {file(R"({"sha256":")" + digest + R"(","expiresAt":"2026-03-14T12:00:00"})", noOrders),
            "a time without zone"},
           {file(R"({"sha256":")" + digest + R"(","expiresAt":"soon"})", noOrders), "no time"},
           {file(token, R"({"preparing":[5],"ready":[5]})"), "an order twice"},
           {file(token, R"({"preparing":["5"],"ready":[]})"), "an order that is no number"},
       }) {
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the server below reads it.
    std::ofstream(path, std::ios::trunc) << text;
    EXPECT_THROW(DevServer{options}, StateFileError) << what;
  }
  std::ofstream(path, std::ios::trunc) << file(token, noOrders);
  EXPECT_NO_THROW(DevServer{options}) << "the well-formed file each case breaks";

  // A path that is a directory cannot be read; that is no empty state.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_THROW(DevServer{options}, StateFileError);
}

TEST_F(DevServerStateFileTest, TheProgramReportsABadFileAndExitsWithCode2) {
  std::ofstream(path) << "{\"version\":1,";
  // The list must end with a null pointer for g_spawn_sync, which then blocks until the child
  // ends. A program that went on serving despite the bad file would hang the test here.
  const gchar* argv[] = {PELLORA_DEVSERVER, "--port", "0", "--state-file", path.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                           nullptr, &out, &err, &status, nullptr));
  // Copied so that both buffers can be freed before the assertion below, which may leave the test
  // early.
  const std::string errors = err;
  g_free(out);
  g_free(err);
  // The status comes in the form used by wait, not as a plain exit code, so WEXITSTATUS means
  // something only once WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_THAT(errors, StartsWith("pellora-devserver: the state file " + path.string()));
  EXPECT_THAT(errors, HasSubstr("malformed"));
}

TEST_F(DevServerStateFileTest, AFailedSaveIsReportedAndTheServerGoesOn) {
  // The folder in between is never created, so each save fails. Starting still works, because a
  // file that does not exist counts as an empty state, unlike one that cannot be read.
  options.stateFile = (directory / "missing" / "state.json").string();
  restart();

  const auto tokens = signIn();
  ASSERT_THAT(problems, SizeIs(1)) << "one line for the one change";
  EXPECT_THAT(problems.front(), StartsWith("cannot save the state: "));
  EXPECT_THAT(problems.front(), HasSubstr("missing/state.json.tmp"));

  EXPECT_EQ(postJson("/control/orders", R"({"number":4})").status, 200u);
  EXPECT_THAT(problems, SizeIs(2));
  // The token was never saved, yet it is accepted: the running server answers from memory.
  EXPECT_EQ(connectRefusal(tokens["access_token"].get<std::string>()), "");
}

}  // namespace
}  // namespace pellora::devserver::testing
