/*
 * Follows sessions that go well and compares what crosses the wire, byte for byte, and what
 * reaches the subscriber. It covers the frames from CONNECT to DISCONNECT, the choice between text
 * and raw bodies, frames joined or split across WebSocket messages, and header escaping by
 * version. A log writer installed before the tests start collects GLib's messages, so the first
 * test can also search them for the token. Several threads may write to that record, so its lock
 * is taken for reading and writing alike.
 */
#include "stomp_client_fixture.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using pellora::stomp::StompFrame;
using pellora::stomp::testing::kConnectFrame;
using pellora::stomp::testing::kDestination;
using pellora::stomp::testing::kSubscribeFrame;
using pellora::stomp::testing::kToken;
using pellora::stomp::testing::masked;
using pellora::stomp::testing::StompClientTest;
using pellora::testing::pumpMainContext;

namespace {

// Every GLib log message of this process, debug ones included, so a test can show that the
// token never reaches a log. GLib's worker threads log too, also while the process exits: the
// record is locked, and it is never destroyed, so a late message finds it still there.
struct LogRecord {
  std::mutex lock;
  std::vector<std::string> messages;
};

LogRecord& logRecord() {
  // Created on first use, so it does not matter which static initialiser or thread asks first.
  static auto* record = new LogRecord;
  return *record;
}

bool anyLogMessageHolds(const std::string& text) {
  auto& record = logRecord();
  const std::lock_guard<std::mutex> hold(record.lock);
  return std::any_of(record.messages.begin(), record.messages.end(),
                     [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

GLogWriterOutput recordLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  for (gsize i = 0; i < count; ++i) {
    // A structured log entry carries several fields; the text is the one under MESSAGE, and a null
    // value has nothing to copy.
    if (g_strcmp0(fields[i].key, "MESSAGE") != 0 || !fields[i].value) continue;
    const auto* text = static_cast<const char*>(fields[i].value);
    // GLib gives a negative length for a NUL-terminated string. Otherwise the length is the byte
    // count and there need not be a terminator.
    std::string message(text, fields[i].length < 0 ? std::strlen(text)
                                                   : static_cast<std::size_t>(fields[i].length));
    auto& record = logRecord();
    const std::lock_guard<std::mutex> hold(record.lock);
    record.messages.push_back(std::move(message));
  }
  // Debug and info messages are recorded but not printed, so that switching them all on does not
  // flood the test output. The other levels still go to GLib's default writer.
  if (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, nullptr);
}

// Runs during static initialisation, before any test can log. GLib allows the writer function to
// be set just once in a process, so this cannot move into a fixture that is set up for each test.
const bool logRecorded = [] {
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  g_log_set_writer_func(recordLog, nullptr, nullptr);
  return true;
}();

// The literal's own terminator is lost on conversion to std::string, so the NUL that ends the
// frame is added here.
std::string frame(std::string text) {
  return text + '\0';
}

std::vector<std::string> maskedFrames(const std::vector<std::string>& raw) {
  std::vector<std::string> frames;
  for (const auto& bytes : raw) frames.push_back(masked(bytes));
  return frames;
}

}  // namespace

TEST_F(StompClientTest, SendsConnectSubscribeAndDisconnectByteForByte) {
  // Without the writer in place, the search for the token at the end would pass on an empty
  // record.
  ASSERT_TRUE(logRecorded);
  start();
  // The loop has not been pumped since activation, so CONNECTED cannot have arrived, and
  // subscribing before it is a logic error.
  EXPECT_THROW(client->subscribe(kDestination, {}), std::logic_error);
  ASSERT_TRUE(waitForSubscription());
  EXPECT_TRUE(client->connected());
  // The handshake has the WebSocket standard's headers only: the token travels in CONNECT, and
  // no sub-protocol or extension is asked for.
  std::vector<std::string> handshake;
  for (const auto& [name, value] : server.handshakeHeaders()) handshake.push_back(name);
  EXPECT_EQ(handshake, (std::vector<std::string>{"connection", "host", "sec-websocket-key",
                                                 "sec-websocket-version", "upgrade"}));

  client->deactivate();
  // Deactivation shows at once in both flags, although the socket is still open and waits for the
  // RECEIPT.
  EXPECT_FALSE(client->active());
  EXPECT_FALSE(client->connected());
  ASSERT_TRUE(waitFor([&] { return !server.isOpen(); }));
  EXPECT_EQ(maskedFrames(server.rawFrames()),
            (std::vector<std::string>{kConnectFrame, kSubscribeFrame,
                                      frame("DISCONNECT\nreceipt:disconnect-0\n\n")}));
  // The client closed the socket when the RECEIPT came, and nothing follows a deactivation.
  EXPECT_EQ(server.closeCode(), 1000);
  // Twice the longest reconnect wait, so a reconnection that was still planned would show up.
  clock.advance(60s);
  pumpMainContext();
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_EQ(events, (std::vector<std::string>{"connect"}));

  EXPECT_FALSE(anyLogMessageHolds(kToken)) << "a log message holds the access token";
}

TEST_F(StompClientTest, DeliversMessagesToTheirSubscriptionByTheTextBodyRule) {
  using Server = pellora::testing::StompTestServer;
  start();
  ASSERT_TRUE(waitForSubscription());
  const std::string broadcast = R"({"preparing":[4,5],"ready":[2],"newlyReadyNumber":2})";
  EXPECT_EQ(server.publish(kDestination, broadcast), 1u);
  // Several frames in one WebSocket message, then one frame over many messages.
  server.sendRaw(Server::messageFrame("sub-0", kDestination, "no type", std::nullopt) +
                 Server::messageFrame("sub-0", kDestination, "raw", "application/octet-stream") +
                 Server::messageFrame("sub-7", kDestination, "not ours", "text/plain") +
                 Server::messageFrame("sub-0", kDestination, "plain", "text/plain;charset=utf-8"));
  // Pieces of 7 bytes cut through the command, the headers and the body alike.
  server.sendInPieces(Server::messageFrame("sub-0", kDestination, "in pieces", "application/json"),
                      7);
  // Larger than libsoup's default limit for one incoming WebSocket message.
  const std::string large(600 * 1024, 'x');
  server.sendRaw(Server::messageFrame("sub-0", kDestination, large, "text/plain"));
  // Seven messages are sent and six expected. The large one is sent last, so by the time it is in,
  // a wrongly delivered "not ours" would already stand among the others.
  ASSERT_TRUE(waitFor([&] { return messages.size() >= 6; }));
  EXPECT_EQ(messages, (std::vector<std::string>{broadcast, "bytes:no type", "bytes:raw", "plain",
                                                "in pieces", large}));
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(StompClientTest, HeaderEscapingFollowsTheNegotiatedVersion) {
  struct Case {
    const char* name;
    pellora::stomp::StompHeaders connected;
    std::string subscribe;
    std::string note;
  };
  // The server sends the same note in every case, a backslash and a c between a and b. Under 1.2
  // that pair is an escape for a colon; under 1.0 it stays as it is. The colon in the destination
  // shows the same rule for what the client writes.
  const Case cases[] = {
      {"1.2 escapes",
       {{"version", "1.2"}},
       frame("SUBSCRIBE\ndestination:/topic/odd\\cname\nid:sub-0\n\n"),
       "a:b"},
      {"1.0 does not",
       {{"version", "1.0"}},
       frame("SUBSCRIBE\ndestination:/topic/odd:name\nid:sub-0\n\n"),
       "a\\cb"},
      {"no version means 1.0",
       {},
       frame("SUBSCRIBE\ndestination:/topic/odd:name\nid:sub-0\n\n"),
       "a\\cb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    server.setConnectedHeaders(c.connected);
    auto settings = config();
    // Replaces the recording callback of config(). It uses the client member, which is set before
    // activate() and so before CONNECTED can arrive.
    settings.onConnect = [this](const StompFrame&) {
      client->subscribe("/topic/odd:name", [this](const StompFrame& message) {
        messages.emplace_back(message.header("note").value_or("(none)"));
      });
    };
    const std::size_t connection = server.connectionCount();
    client = pellora::stomp::StompClient::create(std::move(settings));
    client->activate();
    ASSERT_TRUE(waitForSubscription(connection));
    // Frame 0 is CONNECT, so frame 1 is the SUBSCRIBE, the first frame written after the version
    // is known.
    EXPECT_EQ(server.rawFrames(connection).at(1), c.subscribe);
    server.sendRaw(frame("MESSAGE\nsubscription:sub-0\nnote:a\\cb\n\n"));
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.front(), c.note);
    client->deactivate();
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(); }));
  }
}
