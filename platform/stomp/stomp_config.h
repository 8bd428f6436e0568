#pragma once

#include "stomp/reconnect_backoff.h"
#include "stomp/stomp_frame.h"
#include "stomp/stomp_frame_parser.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace pellora::stomp {

// Everything a StompClient is created with. The callbacks run on the main loop, never from
// inside a libsoup signal, and never after the client was deactivated or destroyed. A callback
// should not throw; an exception that escapes one is dropped so that later frames still arrive.
struct StompConfig {
  // ws:// or wss:// address of the STOMP endpoint. The handshake carries no headers of ours and
  // asks for no sub-protocol.
  std::string url;
  // Sent first in CONNECT, in this order and unescaped (usually the Authorization header).
  // accept-version and heart-beat follow; no host header is sent.
  StompHeaders connectHeaders;
  // Wait before a new connection after the socket closed or failed to open.
  std::chrono::milliseconds reconnectDelay{5000};
  // While attempts keep failing, the wait doubles up to this, each drawn between half of it and
  // all of it (ReconnectBackoff); CONNECTED starts again from `reconnectDelay`. 0 (or anything
  // up to `reconnectDelay`): every wait is `reconnectDelay`.
  std::chrono::milliseconds longestReconnectDelay{0};
  // Gives a number in [0, 1) for each drawn wait; empty: the process's own generator.
  ReconnectBackoff::Random reconnectRandom;
  // From opening the socket to CONNECTED; a connection that takes longer is closed, and the
  // client connects again after `reconnectDelay` (0 = no limit).
  std::chrono::milliseconds connectionTimeout{0};
  // Heart-beats we offer to send and ask to receive (0 = none).
  std::chrono::milliseconds heartbeatOutgoing{5000};
  std::chrono::milliseconds heartbeatIncoming{5000};
  // How long deactivation waits for the RECEIPT of its DISCONNECT before closing the socket.
  std::chrono::milliseconds disconnectReceiptTimeout{5000};
  // Bigger frames are a protocol error that closes the connection.
  std::size_t maxFrameSize = StompFrameParser::kDefaultMaxFrameSize;

  // CONNECTED arrived; subscribe from here (after every reconnection, too).
  std::function<void(const StompFrame& connected)> onConnect;
  // The server sent an ERROR frame.
  std::function<void(const StompFrame& error)> onStompError;
  // The socket could not be opened, failed while open, or the server broke the protocol. The
  // text never holds frame contents.
  std::function<void(const std::string& error)> onWebSocketError;
  // An open socket of the active client closed (by the server, the network, missed heart-beats
  // or a protocol error), with its close code (0 when the connection just dropped).
  std::function<void(unsigned short code)> onWebSocketClose;
  // An attempt ended without CONNECTED: the socket did not open, the server refused or dropped
  // the session before CONNECTED, or the connection time-out passed.
  std::function<void()> onConnectFailed;
};

}  // namespace pellora::stomp
