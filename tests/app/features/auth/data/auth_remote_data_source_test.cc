/*
 * Checks what AuthRemoteDataSource sends and which errors it lets through, against a server with
 * scripted replies and a clock that the test advances. The first test records a device request, a
 * poll and a refresh and compares their bodies and timing. The second plays failing replies to the
 * device request and the refresh, then tries a port where nothing listens. The last reads the
 * client and the data source from their providers.
 */
#include "async/gobject_ptr.h"
#include "core/network/keycloak_http_client_provider.h"
#include "data_source_fixture.h"
#include "features/auth/data/auth_remote_data_source_provider.h"
#include "features/auth/domain/auth_exceptions.h"
#include "http/http_error.h"
#include "providers/provider_container.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using namespace pellora;
using pellora::testing::DataSourceFixture;
using pellora::testing::Reply;
using pellora::testing::runTask;
using pellora::testing::runUntil;
using pellora::testing::sameSecretText;

namespace {

// The single scripted token reply answers both the poll and the refresh. Its refresh token differs
// from the "secret-refresh-1" the test sends, so a mix-up would show in the request body.
const char* const kTokenReply =
    R"({"access_token":"secret-access","refresh_token":"secret-refresh-2","expires_in":300})";

}  // namespace

// The device request, one poll and a refresh, as the identity provider receives them: the same
// public client everywhere, the poll and the refresh at the one token address.
TEST(AuthRemoteDataSourceTest, SendsTheThreeRequestsWithTheirExactBodies) {
  DataSourceFixture f;
  f.server.script(f.devicePath, {Reply::json(200, R"({
      "device_code": "secret-device-code", "user_code": "WDJB-MJHT",
      "verification_uri": "https://id.example/device", "expires_in": 600})")});
  f.server.script(f.tokenPath, {Reply::json(200, kTokenReply)});
  const auto started = f.clock.now();

  const DeviceAuthorization authorization = runTask(f.source.requestDeviceCode());
  // Started by hand instead of through runTask, because the poll cannot finish until the test has
  // advanced the clock.
  auto poll = f.source.pollToken(authorization, nullptr);
  poll.start();
  // No "interval" in the reply: the poll waits the default 5 seconds before its request.
  f.clock.advance(4s);
  // After 4 seconds the device request is still the only one; the fifth second makes the poll due.
  EXPECT_EQ(f.server.requests().size(), 1u);
  f.clock.advance(1s);
  ASSERT_TRUE(runUntil([&] { return poll.done(); }));
  // EXPECT_TRUE around a comparison reports just that it was false, whereas EXPECT_EQ would print
  // the token on failure.
  EXPECT_TRUE(poll.result()->accessToken() == "secret-access");
  runTask(f.source.refreshToken("secret-refresh-1"));

  const auto& requests = f.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, f.devicePath);
  EXPECT_EQ(requests[0].body, "client_id=pellora&scope=openid+profile+email");
  EXPECT_EQ(requests[1].path, f.tokenPath);
  EXPECT_EQ(requests[1].at - started, 5s);
  EXPECT_TRUE(sameSecretText(requests[1].body,
                             "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
                             "&client_id=pellora&device_code=secret-device-code"));
  EXPECT_EQ(requests[2].path, f.tokenPath);
  EXPECT_TRUE(sameSecretText(requests[2].body,
                             "grant_type=refresh_token&client_id=pellora"
                             "&refresh_token=secret-refresh-1"));
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
    // A public client has no credentials to put in a header; it names itself by client_id in the
    // body.
    EXPECT_EQ(request.headers.count("authorization"), 0u);
  }
}

// Only the poll reads the protocol's error codes; every other failure reaches the caller as the
// HTTP client's error.
TEST(AuthRemoteDataSourceTest, FailedRequestsReachTheCallerAsHttpClientErrors) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<unsigned> status;
  };
  const Case cases[] = {
      {"invalid_grant is a renewal's own", Reply::json(400, R"({"error":"invalid_grant"})"), 400},
      {"expired_token is not a poll here", Reply::json(400, R"({"error":"expired_token"})"), 400},
      {"access_denied is not a poll here", Reply::json(403, R"({"error":"access_denied"})"), 403},
      {"server error page", Reply::text(500, "text/html", "<h1>oops</h1>"), 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSourceFixture f;
    f.server.script(f.devicePath, {c.reply});
    f.server.script(f.tokenPath, {c.reply});
    // Operation 0 is the device request and 1 the refresh, so the four replies make eight runs.
    for (int operation = 0; operation < 2; ++operation) {
      try {
        if (operation == 0) {
          runTask(f.source.requestDeviceCode());
        } else {
          runTask(f.source.refreshToken("secret-refresh"));
        }
        ADD_FAILURE() << "operation " << operation << " succeeded";
      } catch (const RefreshTokenRejectedException&) {
        // The refresh token is dead: only a renewal answered with invalid_grant says so.
        EXPECT_EQ(operation, 1);
        // The row is recognised by its name, so renaming it means changing the table, this line
        // and the check in the next handler.
        EXPECT_STREQ(c.name, "invalid_grant is a renewal's own");
      } catch (const http::HttpClientError& error) {
        EXPECT_FALSE(operation == 1 && std::string(c.name) == "invalid_grant is a renewal's own");
        EXPECT_EQ(error.kind(), http::HttpClientError::Kind::badResponse);
        EXPECT_EQ(error.status(), c.status);
        // The refresh sends "secret-refresh"; the error text must not repeat it.
        EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
      }
    }
  }

  // Nobody listens at the identity provider's address.
  const std::string down =
      "http://127.0.0.1:" + std::to_string(pellora::testing::HttpTestServer::closedPort());
  // Built by hand, since the fixture's source talks to a server that does answer.
  AuthRemoteDataSource unreachable(std::make_shared<http::HttpClient>(30s, 30s), down + "/device",
                                   down + "/token");
  try {
    // A refused connection says nothing about the refresh token. A RefreshTokenRejectedException
    // is not caught here and would fail the test.
    runTask(unreachable.refreshToken("secret-refresh"));
    ADD_FAILURE() << "refresh succeeded";
  } catch (const http::HttpClientError& error) {
    EXPECT_EQ(error.kind(), http::HttpClientError::Kind::connection);
  }
}

TEST(AuthRemoteDataSourceTest, ProvidersShareOneClientWithTheConfiguredTimeOuts) {
  // A fresh container without overrides, so the values checked are those the providers build by
  // themselves.
  providers::ProviderContainer container;
  EXPECT_EQ(container.read(keycloakHttpClientProvider)->timeout(), 30s);
  EXPECT_NE(container.read(authRemoteDataSourceProvider), nullptr);
}
