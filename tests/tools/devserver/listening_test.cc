/*
 * Checks where a DevServer really listens, by opening TCP connections to it and by starting a
 * second server on its port.
 */
#include "async/glib_error.h"
#include "async/gobject_ptr.h"
#include "devserver.h"
#include "http_test_server.h"
#include "virtual_clock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace pellora::devserver {
namespace {

// Connects synchronously without running a main loop. That is enough, because the kernel completes
// the handshake for a listening socket before the server accepts it.
bool canConnect(const char* host, guint16 port) {
  auto client = async::adopt(g_socket_client_new());
  GSocketConnection* connection =
      g_socket_client_connect_to_host(client.get(), host, port, nullptr, nullptr);
  if (!connection) return false;
  g_object_unref(connection);
  return true;
}

TEST(DevServerListeningTest, ListensOnTheChosenPortOfLoopbackOnly) {
  pellora::testing::VirtualClock clock;
  DevServerOptions options;
  options.port = pellora::testing::HttpTestServer::closedPort();
  DevServer server(options);

  EXPECT_EQ(server.port(), options.port);
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(options.port));
  EXPECT_TRUE(canConnect("127.0.0.1", options.port));
  EXPECT_FALSE(canConnect("127.0.0.2", options.port)) << "bound to 127.0.0.1, not to every address";
  EXPECT_THROW(DevServer{options}, async::GlibError) << "the port is taken";
}

}  // namespace
}  // namespace pellora::devserver
