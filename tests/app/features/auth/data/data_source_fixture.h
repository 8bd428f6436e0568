/*
 * Sets up an auth data source that sends real HTTP requests to a server inside the test process,
 * with the virtual clock that its waits follow. Tests script the replies for an endpoint path, run
 * the source and then look at the requests the server recorded. A comparison helper checks secret
 * texts and reports only where they differ and how long they are.
 */
#pragma once

#include "features/auth/data/auth_remote_data_source.h"
#include "http/http_client.h"
#include "http_test_server.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace pellora::testing {

// A data source that talks to an in-process identity provider, on the virtual clock.
struct DataSourceFixture {
  // The order of these members matters: the source's initializer asks the server for its
  // addresses, so the server has to be built first and is destroyed after the source.
  VirtualClock clock;
  HttpTestServer server;
  AuthRemoteDataSource source{
      std::make_shared<http::HttpClient>(std::chrono::seconds(30), std::chrono::seconds(30)),
      server.url("/realms/restaurant/protocol/openid-connect/auth/device"),
      server.url("/realms/restaurant/protocol/openid-connect/token")};

  // Has to stay equal to the path given to the source above, or scripted replies would not meet
  // its requests.
  static constexpr const char* devicePath =
      "/realms/restaurant/protocol/openid-connect/auth/device";
  static constexpr const char* tokenPath = "/realms/restaurant/protocol/openid-connect/token";
};

// Compares texts that carry codes or tokens without ever printing them.
inline ::testing::AssertionResult sameSecretText(const std::string& actual,
                                                 const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // With both ends given, the search stops at the end of the shorter text: "abc" against "abcd" is
  // reported as differing from byte 3.
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << "texts differ from byte " << (differ.first - actual.begin()) << " (lengths "
         << actual.size() << " and " << expected.size() << ")";
}

}  // namespace pellora::testing
