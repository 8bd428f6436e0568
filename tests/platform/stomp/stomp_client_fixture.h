#pragma once

#include "stomp/stomp_client.h"
#include "stomp_test_server.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace pellora::stomp::testing {

inline const std::string kToken = "eyJhbGciOiJSUzI1NiJ9.c2VjcmV0LXRlc3Q.sig_nature-0";
inline const std::string kDestination = "/topic/restaurants/1004/queue-numbers";

// The token replaced by "<token>", so a failing comparison never prints it.
std::string masked(std::string bytes);

// What the queue service must receive, byte for byte (CONNECT with the token masked).
inline const std::string kConnectFrame =
    std::string(
        "CONNECT\nAuthorization:Bearer <token>\naccept-version:1.0,1.1,1.2\n"
        "heart-beat:5000,5000\n\n") +
    '\0';
inline const std::string kSubscribeFrame =
    std::string("SUBSCRIBE\ndestination:/topic/restaurants/1004/queue-numbers\nid:sub-0\n\n") +
    '\0';

// A real server on 127.0.0.1 running in real time, and the client's timers on a virtual clock.
class StompClientTest : public ::testing::Test {
 protected:
  using Server = pellora::testing::StompTestServer;

  // The settings the queue channel gives (reconnect waits from `random`), with callbacks that
  // record into `events`: "connect", "stomp error: <message header>", "websocket error", "websocket
  // close <code>". On every CONNECTED the client subscribes to kDestination and records each
  // MESSAGE into `messages`: its text body, or "bytes:" and the body when it has no text body.
  StompConfig config(std::string url = {});
  // A client made from `settings` whose onConnect (if set by config()) subscribes on it.
  std::shared_ptr<StompClient> makeClient(StompConfig settings);
  // Makes `client` from config() and activates it.
  void start(StompConfig settings);
  void start() { start(config()); }
  // Pumps the loop in real time until `done` holds (at most 5 s).
  static bool waitFor(const std::function<bool()>& done);
  // Until connection `connection` has `count` subscriptions.
  bool waitForSubscription(std::size_t connection = Server::latest, std::size_t count = 1);
  std::size_t count(const std::string& event) const;

  pellora::testing::VirtualClock clock;
  std::mt19937 random{24};
  Server server;
  std::vector<std::string> events;
  std::vector<std::string> messages;
  std::shared_ptr<StompClient> client;
};

}  // namespace pellora::stomp::testing
