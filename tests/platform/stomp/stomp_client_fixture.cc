/*
 * Supplies the shared steps of the client tests: build settings, make a client, activate it and
 * pump the loop until something is seen. The callbacks from config() write to events, and
 * makeClient() wraps onConnect so that the client also subscribes and writes to messages. These
 * callbacks hold a plain pointer to the fixture, so they must not run after it is gone.
 */
#include "stomp_client_fixture.h"

#include <algorithm>

namespace pellora::stomp::testing {

std::string masked(std::string bytes) {
  // Searching on from the same place is enough, as "<token>" does not contain the token.
  for (auto at = bytes.find(kToken); at != std::string::npos; at = bytes.find(kToken, at)) {
    bytes.replace(at, kToken.size(), "<token>");
  }
  return bytes;
}

StompConfig StompClientTest::config(std::string url) {
  StompConfig settings;
  settings.url = url.empty() ? server.url() : url;
  settings.connectHeaders = {{"Authorization", "Bearer " + kToken}};
  settings.longestReconnectDelay = std::chrono::seconds(30);
  // Seeded: a failing case fails the same way every run.
  settings.reconnectRandom = [this] { return std::uniform_real_distribution<>(0, 1)(random); };
  settings.onConnect = [this](const StompFrame&) { events.push_back("connect"); };
  settings.onStompError = [this](const StompFrame& error) {
    events.push_back("stomp error: " + std::string(error.header("message").value_or("")));
  };
  settings.onWebSocketError = [this](const std::string&) { events.push_back("websocket error"); };
  settings.onWebSocketClose = [this](unsigned short code) {
    events.push_back("websocket close " + std::to_string(code));
  };
  return settings;
}

std::shared_ptr<StompClient> StompClientTest::makeClient(StompConfig settings) {
  // onConnect needs a client that does not exist until create() returns, so it gets a holder that
  // is filled afterwards. The pointer inside is weak: a shared one could let the client's own
  // callback keep it alive after a test has dropped it.
  auto self = std::make_shared<std::weak_ptr<StompClient>>();
  if (auto recordConnect = settings.onConnect) {
    settings.onConnect = [this, self, recordConnect](const StompFrame& connected) {
      recordConnect(connected);
      auto owner = self->lock();
      if (!owner) return;
      owner->subscribe(kDestination, [this](const StompFrame& message) {
        const auto text = message.textBody();
        messages.push_back(text ? *text : "bytes:" + message.body);
      });
    };
  }
  auto made = StompClient::create(std::move(settings));
  *self = made;
  return made;
}

void StompClientTest::start(StompConfig settings) {
  client = makeClient(std::move(settings));
  client->activate();
}

bool StompClientTest::waitFor(const std::function<bool()>& done) {
  return pellora::testing::runUntil(done, std::chrono::seconds(5));
}

bool StompClientTest::waitForSubscription(std::size_t connection, std::size_t count) {
  return waitFor([&] {
    // The index is checked before it is used, because the awaited connection may not exist yet
    // while the loop is pumped.
    return server.connectionCount() > 0 &&
           (connection == Server::latest || connection < server.connectionCount()) &&
           server.subscriptions(connection).size() >= count;
  });
}

std::size_t StompClientTest::count(const std::string& event) const {
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

}  // namespace pellora::stomp::testing
