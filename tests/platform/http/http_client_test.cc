/*
 * Posts forms through HttpClient to a scripted test server and checks the decoded reply or the
 * kind of the HttpClientError. A path is scripted before its request starts, and afterwards the
 * server's record shows what really arrived. Most requests run to their end in one call; where a
 * test has to act in between, it starts the task itself and turns the main loop until a condition
 * holds. Apart from the time-out test, the client's limits are 30 s, far longer than a request
 * here should take.
 */
#include "http/http_client.h"

#include "async/gobject_ptr.h"
#include "http/http_error.h"
#include "http_test_server.h"
#include "run_task.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using pellora::async::adopt;
using pellora::async::GObjectPtr;
using pellora::async::Task;
using pellora::http::HttpClient;
using pellora::http::HttpClientError;
using pellora::http::HttpResponse;
using pellora::testing::HttpTestServer;
using pellora::testing::Reply;
using pellora::testing::runTask;
using pellora::testing::runUntil;

namespace {

// The value is a marker: tests search error messages for it to make sure that form contents do not
// leak into them.
const pellora::http::FormFields kSecretForm{{"device_code", "secret-value"}};

// Runs the request to its end and turns an HttpClientError into a value; success gives nullopt.
// Other exception types pass through and fail the test.
std::optional<HttpClientError> failureOf(Task<HttpResponse> request) {
  try {
    runTask(std::move(request));
  } catch (const HttpClientError& error) {
    return error;
  }
  return std::nullopt;
}

// Comparing names makes a mismatch readable, and "no failure" covers an empty optional without
// dereferencing it.
std::string kindOf(const std::optional<HttpClientError>& failure) {
  return failure ? pellora::http::toString(failure->kind()) : "no failure";
}

std::string tlsFile(const char* name) {
  return std::string(PELLORA_TEST_TLS_DIR) + "/" + name;
}

}  // namespace

TEST(HttpClientTest, PostsTheFormAndDecodesTheReplyByItsContentType) {
  HttpTestServer server;
  server.script("/json", {Reply::text(200, "Application/JSON;charset=UTF-8", R"({"n":1})")});
  server.script("/text", {Reply::text(201, "text/plain", "created")});
  HttpClient client(30s, 30s);

  const auto json = runTask(client.postForm(
      server.url("/json"), {{"client_id", "pellora"}, {"scope", "openid profile email"}}, nullptr));
  EXPECT_EQ(json.status, 200u);
  ASSERT_NE(json.body.json(), nullptr);
  // A list of pairs that start with a string builds an object in nlohmann::json, so this is
  // {"n":1} and not an array.
  EXPECT_EQ(*json.body.json(), nlohmann::json({{"n", 1}}));

  const auto text = runTask(client.postForm(server.url("/text"), {{"a", "b"}}, nullptr));
  EXPECT_EQ(text.status, 201u);
  EXPECT_EQ(text.body.text(), "created");

  ASSERT_EQ(server.requests().size(), 2u);
  const auto& request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/json");
  EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(request.body, "client_id=pellora&scope=openid+profile+email");
  // The server's header map is searched by lower-case names.
  EXPECT_EQ(request.headers.count("authorization"), 0u);
  EXPECT_EQ(request.headers.count("cookie"), 0u);
}

TEST(HttpClientTest, AnErrorStatusCarriesTheStatusAndTheDecodedBody) {
  struct Case {
    Reply reply;
    std::optional<nlohmann::json> json;
    std::optional<std::string> text;
  };
  // The 401 row has a JSON type but an empty body, so it expects neither JSON nor text. The 302
  // row shows that a redirect status is reported as a failure as well.
  const Case cases[] = {
      {Reply::json(400, R"({"error":"authorization_pending"})"),
       nlohmann::json{{"error", "authorization_pending"}}, std::nullopt},
      {Reply::json(401, ""), std::nullopt, std::nullopt},
      {Reply::text(503, "text/html", "<h1>down</h1>"), std::nullopt, "<h1>down</h1>"},
      {Reply::text(302, "text/plain", "moved"), std::nullopt, "moved"},
  };
  HttpTestServer server;
  HttpClient client(30s, 30s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.status);
    server.script("/token", {c.reply});
    const auto failure = failureOf(client.postForm(server.url("/token"), kSecretForm, nullptr));
    // Has to be an ASSERT: the lines below dereference the failure, which is empty if the request
    // succeeded.
    ASSERT_EQ(kindOf(failure), "badResponse");
    EXPECT_EQ(failure->status(), c.reply.status);
    // The body is present even for the empty 401 reply; it is its JSON and text that are missing.
    ASSERT_TRUE(failure->body());
    if (c.json) {
      ASSERT_NE(failure->body()->json(), nullptr);
      EXPECT_EQ(*failure->body()->json(), *c.json);
    } else {
      EXPECT_EQ(failure->body()->json(), nullptr);
    }
    EXPECT_EQ(failure->body()->text(), c.text);
    EXPECT_EQ(std::string(failure->what()).find("secret-value"), std::string::npos);
  }
}

TEST(HttpClientTest, CancellingTheTokenAbortsTheRequestInFlight) {
  HttpTestServer server;
  server.script("/hang", {Reply::never()});
  HttpClient client(30s, 30s);
  auto token = adopt(g_cancellable_new());
  auto request = client.postForm(server.url("/hang"), kSecretForm, token.get());
  request.start();
  // Waits until the server holds the unanswered request, so that the cancel hits one in flight and
  // not one still connecting.
  ASSERT_TRUE(runUntil([&] { return server.unansweredCount() == 1; }));

  const gint64 cancelledAt = g_get_monotonic_time();
  g_cancellable_cancel(token.get());
  // The caller learns of it from the main loop, not from inside its own cancel call.
  EXPECT_FALSE(request.done());
  ASSERT_TRUE(runUntil([&] { return request.done(); }, 1s));
  // GLib's monotonic time is in microseconds, so the limit is 200 ms, far below the client's own
  // 30 s time-out.
  EXPECT_LT(g_get_monotonic_time() - cancelledAt, 200'000);
  std::optional<HttpClientError> failure;
  try {
    // The task was started by hand, so its exception is stored and comes out when the result is
    // taken.
    request.result();
  } catch (const HttpClientError& error) {
    failure = error;
  }
  EXPECT_EQ(kindOf(failure), "cancelled");
  // The abort has to reach the connection too: the server sees its first unanswered request closed
  // from the client's side.
  EXPECT_TRUE(runUntil([&] { return server.unansweredClosedByClient(0); }, 2s));

  // A token that is already cancelled sends nothing at all.
  const auto again = failureOf(client.postForm(server.url("/hang"), kSecretForm, token.get()));
  EXPECT_EQ(kindOf(again), "cancelled");
  // Gives a request that was sent by mistake the chance to arrive before the count is checked. The
  // one recorded request is the aborted one.
  pellora::testing::pumpMainContext();
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClientTest, ConnectionFailuresAndTimeOutsHaveTheirKinds) {
  HttpClient client(30s, 30s);
  const auto refused = failureOf(
      client.postForm("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/token",
                      kSecretForm, nullptr));
  EXPECT_EQ(kindOf(refused), "connection");
  ASSERT_TRUE(refused);
  EXPECT_EQ(std::string(refused->what()).find("secret-value"), std::string::npos);

  // Text that does not parse as an address fails before any connection is tried, so it has a kind
  // of its own and is not reported as "connection".
  EXPECT_EQ(kindOf(failureOf(client.postForm("not an address", kSecretForm, nullptr))), "other");

  // The one real-time wait of these tests: libsoup's time-out cannot run on the virtual clock.
  HttpTestServer server;
  server.script("/hang", {Reply::never()});
  HttpClient impatient(1s, 1s);
  EXPECT_EQ(impatient.timeout(), 1s);
  const gint64 start = g_get_monotonic_time();
  EXPECT_EQ(kindOf(failureOf(impatient.postForm(server.url("/hang"), kSecretForm, nullptr))),
            "timeout");
  // The lower bound is 0.9 s for a limit of 1 s, which leaves room for timer inaccuracy but still
  // rules out an immediate failure.
  EXPECT_GE(g_get_monotonic_time() - start, 900'000);
}

TEST(HttpClientTest, ARequestOutlivesTheClientThatStartedIt) {
  HttpTestServer server;
  server.script("/token", {Reply::json(200, R"({"ok":true})")});
  auto client = std::make_unique<HttpClient>(30s, 30s);
  auto request = client->postForm(server.url("/token"), {{"a", "b"}}, nullptr);
  request.start();
  // The request is started but not finished here, so the task must itself keep alive whatever it
  // needs from the client.
  client.reset();
  ASSERT_TRUE(runUntil([&] { return request.done(); }));
  EXPECT_EQ(request.result().status, 200u);
}

// The client never skips certificate checks: the test CA is trusted only because the test hands
// it in, and a client with the system's CA store refuses the same server.
TEST(HttpClientTest, HttpsVerifiesTheServerCertificate) {
  GError* error = nullptr;
  auto certificate = adopt(g_tls_certificate_new_from_files(
      tlsFile("test_server.pem").c_str(), tlsFile("test_server_key.pem").c_str(), &error));
  // Later lines use the certificate, so the test stops here without it; GLib's message tells why,
  // for example a missing file.
  ASSERT_TRUE(certificate) << (error ? error->message : "");
  auto testCa = adopt(g_tls_file_database_new(tlsFile("test_ca.pem").c_str(), &error));
  ASSERT_TRUE(testCa) << (error ? error->message : "");
  HttpTestServer server(certificate.get());
  server.script("/token", {Reply::json(200, R"({"ok":true})")});

  // The third argument replaces the system's CA store with the test CA for this client alone.
  HttpClient trusting(30s, 30s, testCa.get());
  const auto reply = runTask(trusting.postForm(server.url("/token"), {{"a", "b"}}, nullptr));
  EXPECT_EQ(reply.status, 200u);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, "a=b");

  HttpClient production(30s, 30s);
  EXPECT_EQ(kindOf(failureOf(production.postForm(server.url("/token"), kSecretForm, nullptr))),
            "tls");
  // The count stays at the one request of the first client: the handshake fails before the form is
  // sent.
  EXPECT_EQ(server.requests().size(), 1u);
}
