#include "async/gobject_ptr.h"
#include "stomp_client_fixture.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using pellora::stomp::StompConfig;
using pellora::stomp::testing::StompClientTest;
using pellora::testing::pumpMainContext;
using Server = pellora::testing::StompTestServer;

namespace {

// A TCP listener on 127.0.0.1 that accepts every connection and never says a word: a server
// whose WebSocket handshake hangs.
class MuteListener {
 public:
  MuteListener() : service_(pellora::async::adopt(g_socket_service_new())) {
    port_ =
        g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_.get()), nullptr, nullptr);
    g_signal_connect(
        service_.get(), "incoming",
        G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
          static_cast<MuteListener*>(self)->accepted_.push_back(pellora::async::retain(connection));
          return TRUE;
        }),
        this);
    g_socket_service_start(service_.get());
  }
  ~MuteListener() { g_socket_service_stop(service_.get()); }

  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + std::string(Server::endpoint);
  }
  std::size_t accepted() const { return accepted_.size(); }

 private:
  pellora::async::GObjectPtr<GSocketService> service_;
  guint16 port_ = 0;
  std::vector<pellora::async::GObjectPtr<GSocketConnection>> accepted_;
};

// The value of a TCP socket option of this process's socket connected to `port` on loopback.
std::optional<int> optionOfSocketTo(int port, int level, int name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, level, name, &value, &length) != 0) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

TEST_F(StompClientTest, GivesUpAConnectionWithoutConnectedAfterItsTimeOutAndTriesAgain) {
  MuteListener mute;
  struct Case {
    const char* name;
    std::string url;
    // True once the server holds the stalled connection.
    std::function<bool()> stalled;
  };
  const Case cases[] = {
      {"handshake never answered", mute.url(), [&] { return mute.accepted() == 1; }},
      {"CONNECT never answered", server.url(),
       [&] { return server.connectionCount() == 1 && !server.frames(0).empty(); }},
  };
  const auto attempts = [&] { return mute.accepted() + server.connectionCount(); };
  server.setConnectReply(Server::ConnectReply::none);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    const std::size_t before = attempts();
    StompConfig settings = config(c.url);
    settings.connectionTimeout = 30s;
    start(settings);
    ASSERT_TRUE(waitFor(c.stalled));
    clock.advance(29999ms);
    pumpMainContext();
    EXPECT_TRUE(events.empty());
    clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return count("websocket error") == 1; }));
    // The next attempt comes after the usual delay.
    clock.advance(5s);
    ASSERT_TRUE(waitFor([&] { return attempts() == before + 2; }));
    client->deactivate();
  }
  // The stalled CONNECT's socket was closed by the client.
  EXPECT_FALSE(server.isOpen(0));

  // A server that answers again in time is kept.
  server.setConnectReply(Server::ConnectReply::connected);
  StompConfig settings = config();
  settings.connectionTimeout = 30s;
  start(settings);
  ASSERT_TRUE(waitForSubscription());
  clock.advance(10min);
  pumpMainContext();
  EXPECT_TRUE(client->connected());
  EXPECT_EQ(count("websocket error"), 1u);
}

// A link that dies without a close is noticed by the kernel's keep-alive probes even when the
// server offers no heart-beats (the test server offers none).
TEST_F(StompClientTest, EveryConnectionHasTcpKeepAlive) {
  start();
  ASSERT_TRUE(waitForSubscription());
  const int port = std::stoi(server.url().substr(server.url().rfind(':') + 1));
  EXPECT_EQ(optionOfSocketTo(port, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(optionOfSocketTo(port, IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(optionOfSocketTo(port, IPPROTO_TCP, TCP_KEEPINTVL), 10);
  EXPECT_EQ(optionOfSocketTo(port, IPPROTO_TCP, TCP_KEEPCNT), 3);
}
