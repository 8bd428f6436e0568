#pragma once

#include "async/gobject_ptr.h"
#include "devserver.h"
#include "http/form_encoding.h"
#include "stomp/stomp_frame.h"
#include "stomp/stomp_frame_parser.h"
#include "stomp/stomp_frame_writer.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SoupSession SoupSession;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace pellora::devserver::testing {

inline constexpr std::string_view kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";

struct HttpReply {
  unsigned status = 0;
  // Response headers by lower-case name.
  std::map<std::string, std::string> headers;
  std::string body;

  std::string header(const std::string& name) const;
  // The body as JSON (discarded when it is not JSON).
  nlohmann::json json() const;
  // The "error" member of a JSON body, or "" when it has none.
  std::string error() const;
};

// A STOMP client with nothing of its own: one WebSocket, whatever frames the test sends, and a
// record of every message the server sent, raw and parsed.
class StompPeer {
 public:
  StompPeer(SoupSession* session, const std::string& url);
  ~StompPeer();
  StompPeer(const StompPeer&) = delete;
  StompPeer& operator=(const StompPeer&) = delete;

  void send(const stomp::StompFrame& frame);
  void sendRaw(std::string_view bytes);
  // CONNECT as the board sends it, with `token` as the bearer token.
  void sendConnect(std::string_view token, std::string_view heartBeat = "0,0");

  // Waits (real time) until the server has sent `count` frames with `command` and gives the last.
  std::optional<stomp::StompFrame> waitFor(std::string_view command, std::size_t count = 1);
  // Waits until the socket has closed.
  bool waitUntilClosed();
  std::size_t count(std::string_view command) const;

  bool closed() const { return closed_; }
  // The close code the server sent; 0 when the connection just ended.
  unsigned short closeCode() const { return closeCode_; }
  // Every WebSocket message from the server, exactly as it arrived.
  const std::vector<std::string>& rawMessages() const { return raw_; }
  const std::vector<stomp::StompFrame>& frames() const { return frames_; }
  std::size_t heartBeats() const { return heartBeats_; }

 private:
  void received(std::string_view bytes);

  async::GObjectPtr<SoupWebsocketConnection> socket_;
  stomp::StompFrameParser parser_;
  stomp::StompFrameWriter writer_;
  std::vector<std::string> raw_;
  std::vector<stomp::StompFrame> frames_;
  std::size_t heartBeats_ = 0;
  bool closed_ = false;
  unsigned short closeCode_ = 0;
};

// The two ways a fault is switched on: by its option at start, or through the control API while
// the server runs.
enum class FaultSwitch { atStart, atRunTime };
inline constexpr std::array kFaultSwitches = {FaultSwitch::atStart, FaultSwitch::atRunTime};

// The development server in the test process on a free port of 127.0.0.1, its expiries and
// timers on a virtual clock, driven by a libsoup client in real time.
class DevServerTest : public ::testing::Test {
 protected:
  DevServerTest();
  ~DevServerTest() override;

  // (Re)starts the server with `options` (the port is always a free one).
  void start(DevServerOptions options);

  HttpReply get(const std::string& path);
  HttpReply post(const std::string& path, const std::string& body, const std::string& contentType);
  HttpReply postForm(const std::string& path, const http::FormFields& fields);
  HttpReply postJson(const std::string& path, const std::string& body = "");

  // A fresh server with one fault switched on `how`: by `option` on the command line, or by
  // `name` through the control API.
  void startWithFault(FaultSwitch how, std::string_view option, const std::string& name);
  // Switches the faults `changes` names through the control API; the test fails unless the
  // server accepts them.
  void switchFaults(const nlohmann::json& changes);

  // The board's three requests.
  HttpReply requestDeviceCode();
  HttpReply pollToken(const std::string& deviceCode);
  HttpReply refresh(const std::string& refreshToken);
  // Presses a button on the approval page for `userCode` ("approve" or "deny").
  HttpReply decide(const std::string& userCode, const std::string& decision);

  // A whole sign-in through the page; gives the token reply's JSON.
  nlohmann::json signIn();

  // A peer that has sent CONNECT with `token` (and waited for the answer, CONNECTED or ERROR).
  std::unique_ptr<StompPeer> connectPeer(const std::string& token,
                                         std::string_view heartBeat = "0,0");
  // A peer whose WebSocket is open and that has sent nothing yet.
  std::unique_ptr<StompPeer> openPeer();
  // A connected peer subscribed (as sub-0) to the queue topic, with its first snapshot.
  std::unique_ptr<StompPeer> subscribedPeer(const std::string& token);
  // The ERROR message a CONNECT with `token` gets, or "" when it is accepted.
  std::string connectRefusal(const std::string& token);

  pellora::testing::VirtualClock clock;
  async::GObjectPtr<SoupSession> session;
  std::unique_ptr<DevServer> server;
  // What the server logged, and the failures it reported and survived.
  std::vector<std::string> log;
  std::vector<std::string> problems;
};

}  // namespace pellora::devserver::testing
